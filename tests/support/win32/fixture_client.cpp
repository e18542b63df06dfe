/*
 * Talks to the fixture host from Windows tests. Settings come from MELVARA_FIXTURE_ environment
 * variables, and each AskFixtureHost call opens its own Winsock session and TCP connection to the
 * CONTROL port. The request is sent whole and the send side is shut so the host sees its end; the
 * reply is then read until the host closes. Only a decoded answer whose first field is "ok" is
 * returned, and that field is removed.
 */
#include "fixture_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

namespace melvara::test {

namespace {

// WSAStartup and WSACleanup are counted per process, so a session per call can nest with others.
class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("fixture host: WSAStartup failed");
        }
    }
    ~WinsockSession() { WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

class Socket {
  public:
    Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

}  // namespace

// An empty value counts as unset.
std::string FixtureSetting(const std::string& name) {
    const std::string variable = "MELVARA_FIXTURE_" + name;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(variable + " is not set: run the tests with scripts/test-windows");
    }
    return value;
}

// std::stoi throws std::invalid_argument or std::out_of_range when the value is not a number that
// fits an int.
int FixturePort(const std::string& name) {
    return std::stoi(FixtureSetting(name));
}

FixtureMessage AskFixtureHost(const FixtureMessage& request) {
    const WinsockSession session;
    // Declared after the session, so the socket is created after WSAStartup and closed before
    // WSACleanup.
    const Socket connection;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(FixturePort("CONTROL")));
    if (connection.get() == INVALID_SOCKET ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0) {
        throw std::runtime_error("fixture host: cannot connect to the control port");
    }
    const std::string bytes = EncodeFixtureMessage(request);
    for (std::size_t sent = 0; sent < bytes.size();) {
        const int n =
            ::send(connection.get(), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) {
            throw std::runtime_error("fixture host: send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(connection.get(), SD_SEND);
    std::string answerBytes;
    char buffer[65536];
    for (;;) {
        const int n = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            throw std::runtime_error("fixture host: receive failed");
        }
        if (n == 0) {
            break;
        }
        answerBytes.append(buffer, static_cast<std::size_t>(n));
    }
    auto answer = DecodeFixtureMessage(answerBytes);
    // An undecodable, empty or non-"ok" answer throws: a reply of {"error", "busy"} to {"raw",
    // ...} gives "fixture host: raw: busy".
    if (!answer || answer->empty() || (*answer)[0] != "ok") {
        const std::string reason = answer && answer->size() > 1 ? (*answer)[1] : "no answer";
        throw std::runtime_error("fixture host: " + request.at(0) + ": " + reason);
    }
    answer->erase(answer->begin());
    return *answer;
}

}  // namespace melvara::test
