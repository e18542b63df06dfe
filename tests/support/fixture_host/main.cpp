// The fixture host: the loopback test servers (tests/support) run as one Linux
// process, for tests that cannot start them themselves (the Windows tests run
// under wine). It writes what it serves to the file named by its argument, as
// NAME=value lines (written whole, then renamed into place):
//   MELVARA_FIXTURE_CONTROL    the control port (control_server.h)
//   MELVARA_FIXTURE_CA_BUNDLE  PEM certificates the clients must trust
//   MELVARA_FIXTURE_<NAME>     the port of each catalog fixture (fixture_catalog.h)
// and serves until its standard input ends (its starter went away) or it gets
// SIGTERM or SIGINT.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

#include "control_server.h"
#include "fixture_catalog.h"
#include "test_certificates.h"

namespace {

void WritePorts(const std::filesystem::path& path, int controlPort,
                const melvara::test::FixtureCatalog& catalog) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "MELVARA_FIXTURE_CONTROL=" << controlPort << '\n';
        out << "MELVARA_FIXTURE_CA_BUNDLE=" << melvara::test::TrustedBundle().string() << '\n';
        for (const auto& [name, port] : catalog.Ports()) {
            out << "MELVARA_FIXTURE_" << name << '=' << port << '\n';
        }
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <ports file>\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // every thread inherits it
    signal(SIGPIPE, SIG_IGN);
    try {
        const melvara::test::FixtureCatalog catalog;
        const melvara::test::ControlServer control;
        WritePorts(argv[1], control.Port(), catalog);
        // Standard input ending stops the host as a signal does.
        std::thread([] {
            char scratch[256];
            while (::read(STDIN_FILENO, scratch, sizeof scratch) > 0) {
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixture host: %s\n", e.what());
        return 1;
    }
    return 0;
}
