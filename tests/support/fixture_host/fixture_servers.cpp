/*
 * Turns the names that control requests and the catalog use into running loopback fixtures. Each
 * is wrapped as a HostedServer whose type-erased shared pointer keeps the server alive and runs
 * its destructor when the last copy goes. Only raw servers fill in the requests and release
 * callbacks; the TLS front, accepting servers and full backlog port leave them empty. Unknown
 * names yield nullopt before anything is started.
 */
#include "fixture_servers.h"

#include <memory>
#include <utility>

#include "hostile_server.h"
#include "raw_server.h"
#include "test_certificates.h"
#include "tls_front.h"

namespace melvara::test {

HostedServer StartRaw(std::vector<CannedReply> replies, Trickle trickle) {
    auto server = std::make_shared<RawServer>(std::move(replies), std::move(trickle));
    // Each lambda holds its own copy of the shared pointer, so the server stops only once the
    // HostedServer and every copy of its callbacks are gone.
    return {server, server->Port(), [server] { return server->Requests(); },
            [server] { server->Release(); }};
}

std::optional<HostedServer> StartTlsFront(const std::string& certificate, int backendPort) {
    const tools::CertificateFiles* files = nullptr;
    if (certificate == "trusted") {
        files = &TestCertificates();
    } else if (certificate == "self-signed") {
        files = &TrustedSelfSignedCertificates();
    } else if (certificate == "expired") {
        files = &ExpiredCertificates();
    } else if (certificate == "wrong-host") {
        files = &WrongHostCertificates();
    } else if (certificate == "unknown-ca") {
        files = &UntrustedCertificates();
    } else {
        // Nothing has been opened yet, so an unknown certificate name starts no server.
        return std::nullopt;
    }
    auto front = std::make_shared<TlsFront>(*files, backendPort);
    return HostedServer{front, front->Port(), {}, {}};
}

std::optional<HostedServer> StartAccepting(const std::string& mode) {
    AcceptingServer::Mode chosen;
    if (mode == "silent") {
        chosen = AcceptingServer::Mode::Silent;
    } else if (mode == "garbage") {
        chosen = AcceptingServer::Mode::GarbageClose;
    } else {
        return std::nullopt;
    }
    auto server = std::make_shared<AcceptingServer>(chosen);
    return HostedServer{server, server->Port(), {}, {}};
}

HostedServer StartFullBacklog() {
    auto port = std::make_shared<FullBacklogPort>();
    return {port, port->Port(), {}, {}};
}

std::optional<CannedReply::Then> ThenNamed(const std::string& name) {
    if (name == "close") {
        return CannedReply::Then::Close;
    }
    if (name == "keep-open") {
        return CannedReply::Then::KeepOpen;
    }
    if (name == "stall") {
        return CannedReply::Then::Stall;
    }
    return std::nullopt;
}

}  // namespace melvara::test
