/*
 * Runs the fixture host's control port. The constructor opens a loopback listener and a wake pipe,
 * then starts a thread that accepts connections one at a time. For each connection, Serve reads
 * until the client half-closes, decodes one message, answers it through Handle and closes the
 * connection. Handle starts fixtures into servers_ and later finds them by the id it returned. The
 * destructor wakes the thread through the pipe and joins it before closing any descriptor.
 */
#include "control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>
#include <utility>

#include "fixture_servers.h"
#include "hostile_server.h"
#include "loopback_listen.h"
#include "raw_server.h"

namespace melvara::test {

namespace {

// The whole field must be a decimal int: "20" gives 20, while "20ms" or an empty field give
// nullopt. A leading minus is accepted.
std::optional<int> NumberOf(const std::string& field) {
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

FixtureMessage Error(const std::string& why) {
    return {"error", why};
}

FixtureMessage Started(HostedServers& servers, HostedServer server) {
    // The port is read before the server is moved into the registry; the answer is ok, the new id,
    // then the port.
    const int port = server.port;
    const int id = servers.Add(std::move(server));
    return {"ok", std::to_string(id), std::to_string(port)};
}

}  // namespace

ControlServer::ControlServer() {
    listenFd_ = ListenOnLoopback(64, &port_);
    // The thread starts last, so if the pipe fails there is no thread to join and only the
    // listener must be closed.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("control server: pipe");
    }
    thread_ = std::thread([this] { Run(); });
}

ControlServer::~ControlServer() {
    ::close(wakeFds_[1]);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
}

void ControlServer::Run() {
    // Connections are served in turn on this one thread, so a slow client delays every later one.
    AcceptUntilWoken(listenFd_, wakeFds_[0], [this](int fd) {
        Serve(fd);
        ::close(fd);
    });
}

// Requests are small and come from tests on this machine: one at a time, each
// read to its end (a client that never half-closes is cut off after 10 s).
void ControlServer::Serve(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A receive error, including the 10 s timeout, drops the connection with no answer.
        if (n < 0) {
            return;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // A message that will not decode and an exception thrown by a fixture both become an error
    // reply, so a bad request never ends the thread.
    const auto request = DecodeFixtureMessage(bytes);
    FixtureMessage answer;
    try {
        answer = request ? Handle(*request) : Error("malformed message");
    } catch (const std::exception& e) {
        answer = Error(e.what());
    }
    const std::string reply = EncodeFixtureMessage(answer);
    std::size_t sent = 0;
    while (sent < reply.size()) {
        // MSG_NOSIGNAL keeps a client that already left from raising SIGPIPE; a failed send
        // abandons the reply.
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

FixtureMessage ControlServer::Handle(const FixtureMessage& request) {
    if (request.empty()) {
        return Error("no verb");
    }
    const std::string& verb = request[0];
    const std::size_t arguments = request.size() - 1;
    if (verb == "raw") {
        // raw needs an even argument count: the trickle bytes, the interval, then pairs. For
        // {"raw","", "20","stall",bytes}, that is 4 arguments and one pair. A missing or
        // non-numeric interval is refused first.
        const auto interval = arguments >= 2 ? NumberOf(request[2]) : std::nullopt;
        if (!interval || arguments % 2 != 0) {
            return Error("raw: trickle bytes, interval, then pairs of <then> <bytes>");
        }
        std::vector<CannedReply> replies;
        // Each pair is read as then-name first, then bytes, but stored as {bytes, then}. The even
        // count means no half pair is left over.
        for (std::size_t i = 3; i + 1 < request.size(); i += 2) {
            const auto then = ThenNamed(request[i]);
            if (!then) {
                return Error("raw: unknown then: " + request[i]);
            }
            replies.push_back({request[i + 1], *then});
        }
        return Started(servers_, StartRaw(std::move(replies), {request[1], *interval}));
    }
    if (verb == "tls" && arguments == 2) {
        const auto backend = NumberOf(request[2]);
        auto front = backend ? StartTlsFront(request[1], *backend) : std::nullopt;
        return front ? Started(servers_, std::move(*front)) : Error("tls: unknown certificate");
    }
    if (verb == "accepting" && arguments == 1) {
        auto server = StartAccepting(request[1]);
        return server ? Started(servers_, std::move(*server)) : Error("accepting: unknown mode");
    }
    if (verb == "backlog" && arguments == 0) {
        return Started(servers_, StartFullBacklog());
    }
    if (verb == "unused" && arguments == 0) {
        return {"ok", std::to_string(UnusedPort())};
    }
    if (verb == "gzip" && arguments == 1) {
        return {"ok", Gzip(request[1])};
    }
    if (verb == "deflate" && arguments == 1) {
        return {"ok", Deflate(request[1])};
    }
    // Any verb still unmatched must be an id verb with exactly one numeric argument; otherwise it
    // is reported as unknown.
    const auto id = arguments == 1 ? NumberOf(request[1]) : std::nullopt;
    if (!id) {
        return Error("unknown request: " + verb);
    }
    if (verb == "close") {
        return servers_.Remove(*id) ? FixtureMessage{"ok"} : Error("no such server");
    }
    const auto server = servers_.Find(*id);
    if (!server) {
        return Error("no such server");
    }
    // requests, connections and release apply only to servers that set that function; the others
    // fall through to the error below.
    if (verb == "requests" && server->requests) {
        FixtureMessage answer{"ok"};
        for (auto& recorded : server->requests()) {
            answer.push_back(std::move(recorded));
        }
        return answer;
    }
    if (verb == "connections" && server->connections) {
        return {"ok", std::to_string(server->connections())};
    }
    if (verb == "release" && server->release) {
        server->release();
        return {"ok"};
    }
    return Error(verb + ": not for this server");
}

}  // namespace melvara::test
