/*
 * Turns the demo site's arguments into a CommandLine, or into an error message, and supplies the
 * help text and the default certificate directory. ParseCommandLine reads the arguments once,
 * takes each option's value from the following argument and checks it with ParseCount or
 * ParseByteSize. It returns at the first error, with the fields read so far already set.
 */
#include "demo_site/command_line.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <limits>

namespace melvara::tools {
namespace {

// A whole decimal number without sign, within max.
std::optional<std::size_t> ParseCount(const std::string& text, std::size_t max) {
    // Nineteen digits keep value * 10 + digit within a 64-bit size_t, so the loop cannot wrap.
    // Leading zeros count towards that length; "007" is 7.
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    // The caller's max decides the range; for example, 65536 is refused for a port.
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Splits the text into leading digits and a unit, so "4MiB" becomes "4" and "MiB". Text with no
// digits, such as "KiB", fails ParseCount's empty check, and a space before the unit makes the
// unit unknown.
std::optional<std::size_t> ParseByteSize(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
        ++digits;
    }
    std::string unit = text.substr(digits);
    // Lower-cased, so "KiB", "kib" and "K" all match.
    for (char& c : unit) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t multiplier = 0;
    if (unit.empty() || unit == "b") {
        multiplier = 1;
    } else if (unit == "k" || unit == "kib" || unit == "kb") {
        multiplier = 1024;
    } else if (unit == "m" || unit == "mib" || unit == "mb") {
        multiplier = 1024 * 1024;
    } else if (unit == "g" || unit == "gib" || unit == "gb") {
        multiplier = 1024 * 1024 * 1024;
    } else {
        return std::nullopt;
    }
    // Bodies are generated on the fly, but a size past 64 GiB is surely a typo.
    constexpr std::size_t kMax = std::size_t{64} * 1024 * 1024 * 1024;
    // Capping the number at kMax / multiplier keeps the product within kMax without overflow:
    // "64g" gives 64 GiB, "65g" is refused, and "4MiB" gives 4 × 1048576 = 4194304.
    const auto number = ParseCount(text.substr(0, digits), kMax / multiplier);
    if (!number) {
        return std::nullopt;
    }
    return *number * multiplier;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    CommandLine& line = parsed.commandLine;
    // A repeated option overwrites its earlier value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Help only sets a flag and parsing goes on, so a later bad argument still reports its
        // error.
        if (option == "--help" || option == "-h") {
            line.help = true;
            continue;
        }
        if (option != "--port" && option != "--bind" && option != "--dir" && option != "--songs" &&
            option != "--size" && option != "--delay") {
            parsed.error = "unknown argument: " + option;
            return parsed;
        }
        if (i + 1 >= arguments.size()) {
            parsed.error = option + " needs a value";
            return parsed;
        }
        // The next argument is taken as the value whatever it looks like, so "--dir --port" sets
        // the directory to "--port".
        const std::string& value = arguments[++i];
        if (option == "--port") {
            // 0 is accepted and means any free port.
            const auto port = ParseCount(value, 65535);
            if (!port) {
                parsed.error = "--port wants a number from 0 to 65535, not " + value;
                return parsed;
            }
            line.port = static_cast<int>(*port);
        } else if (option == "--bind") {
            // Loopback only: the site serves test data and must stay on this machine.
            if (!value.starts_with("127.")) {
                parsed.error = "--bind wants a loopback address such as 127.0.0.2, not " + value;
                return parsed;
            }
            // Only the "127." prefix is checked; the address itself is not parsed here.
            line.bind = value;
        } else if (option == "--dir") {
            if (value.empty()) {
                parsed.error = "--dir wants a directory";
                return parsed;
            }
            line.dir = value;
        } else if (option == "--songs") {
            // Set even for 0, which the field's comment reads as a generated catalogue of that
            // many songs.
            line.songs = ParseCount(value, 100000);
            if (!line.songs) {
                parsed.error = "--songs wants a number from 0 to 100000, not " + value;
                return parsed;
            }
        } else if (option == "--delay") {
            const auto delay = ParseCount(value, 60000);
            if (!delay) {
                parsed.error = "--delay wants milliseconds from 0 to 60000, not " + value;
                return parsed;
            }
            line.delayMs = *delay;
        } else {
            // Only --size reaches this branch, given the option check above.
            const auto size = ParseByteSize(value);
            if (!size) {
                parsed.error =
                    "--size wants a byte count such as 4096, 512KiB or 4MiB, not " + value;
                return parsed;
            }
            line.size = *size;
        }
    }
    return parsed;
}

std::filesystem::path DefaultCertificateDir() {
    // Used only when set to an absolute path. Otherwise the uid in the /tmp name keeps different
    // users' directories apart.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / "melvara-demo-site";
    }
    return std::filesystem::path("/tmp") / ("melvara-demo-site-" + std::to_string(::getuid()));
}

std::string Usage() {
    return "usage: melvara-demo-site [--port N] [--bind ADDRESS] [--dir DIR] [--songs N] "
           "[--size BYTES] [--delay MS]\n"
           "Serves the demo music site over HTTPS on loopback until SIGINT or SIGTERM.\n"
           "  --port N      port to listen on (default 0: any free port)\n"
           "  --bind ADDR   loopback address to listen on (default 127.0.0.1)\n"
           "  --dir DIR     where the CA and server certificates are kept (default\n"
           "                $XDG_RUNTIME_DIR/melvara-demo-site or /tmp/melvara-demo-site-UID)\n"
           "  --songs N     serve N generated songs instead of the built-in catalogue\n"
           "  --size BYTES  MP3 size of generated songs, e.g. 4MiB (default 1MiB)\n"
           "  --delay MS    pause before each further 64 KiB of every MP3, to watch\n"
           "                downloads progress (default 0)\n"
           "Prints one line once listening: port=N playlist=URL ca=PATH\n";
}

}  // namespace melvara::tools
