/*
 * Implements the Windows fixture classes as requests to the fixture host. Each constructor sends a
 * start message, and the answer carries the server's id and port. The destructor sends "close"
 * with the id, and the other members send the id with a request of their own. The free functions
 * ask for one-off values and expect a single field back.
 */
#include "remote_servers.h"

#include <exception>
#include <stdexcept>

#include "fixture_client.h"

namespace melvara::test {

namespace {

// Close, and any value outside the enum, give "close".
const char* ThenName(CannedReply::Then then) {
    switch (then) {
        case CannedReply::Then::KeepOpen:
            return "keep-open";
        case CannedReply::Then::Stall:
            return "stall";
        case CannedReply::Then::Close:
            break;
    }
    return "close";
}

// The message is "raw", then the trickle bytes and interval, then a then-name and the bytes for
// each reply in order; with two replies it has 7 fields.
FixtureMessage RawRequest(const std::vector<CannedReply>& replies, const Trickle& trickle) {
    FixtureMessage request{"raw", trickle.bytes, std::to_string(trickle.intervalMs)};
    for (const auto& reply : replies) {
        request.push_back(ThenName(reply.then));
        request.push_back(reply.bytes);
    }
    return request;
}

// Throws unless exactly one field came back.
std::string OnlyField(const FixtureMessage& answer) {
    if (answer.size() != 1) {
        throw std::runtime_error("fixture host: unexpected answer");
    }
    return answer[0];
}

}  // namespace

RemoteServer::RemoteServer(const FixtureMessage& start) {
    const FixtureMessage answer = AskFixtureHost(start);
    // Expects exactly two fields, the id and then the port.
    if (answer.size() != 2) {
        throw std::runtime_error("fixture host: unexpected answer to " + start.at(0));
    }
    id_ = answer[0];
    port_ = std::stoi(answer[1]);
}

RemoteServer::~RemoteServer() {
    // A destructor must not throw, so a failed close is swallowed.
    try {
        AskFixtureHost({"close", id_});
    } catch (const std::exception&) {
        // The host has gone; the server went with it.
    }
}

RawServer::RawServer(const std::vector<CannedReply>& replies, const Trickle& trickle)
    : RemoteServer(RawRequest(replies, trickle)) {}

std::string RawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<std::string> RawServer::Requests() const {
    return AskFixtureHost({"requests", Id()});
}

void RawServer::Release() {
    AskFixtureHost({"release", Id()});
}

AcceptingServer::AcceptingServer(Mode mode)
    : RemoteServer({"accepting", mode == Mode::Silent ? "silent" : "garbage"}) {}

std::string AcceptingServer::Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(Port()) + "/";
}

TlsFront::TlsFront(const std::string& certificate, int backendPort)
    : RemoteServer({"tls", certificate, std::to_string(backendPort)}) {}

std::string TlsFront::Url(const std::string& path, const std::string& host) const {
    std::string url = "https://";
    url += host;
    url += ":" + std::to_string(Port()) + path;
    return url;
}

FullBacklogPort::FullBacklogPort() : RemoteServer({"backlog"}) {}

int UnusedPort() {
    return std::stoi(OnlyField(AskFixtureHost({"unused"})));
}

std::string Gzip(const std::string& bytes) {
    return OnlyField(AskFixtureHost({"gzip", bytes}));
}

std::string Deflate(const std::string& bytes) {
    return OnlyField(AskFixtureHost({"deflate", bytes}));
}

std::string FixtureUrl(const std::string& name, const std::string& path) {
    const std::string port = std::to_string(FixturePort(name));
    const bool secure = name.size() > 6 && name.compare(name.size() - 6, 6, "_HTTPS") == 0;
    std::string url = secure ? "https://localhost:" : "http://127.0.0.1:";
    url += port + path;
    return url;
}

}  // namespace melvara::test
