/*
 * Runs a single-threaded poll loop over a wake pipe, the listening socket and each client
 * connection. Public calls only set flags under the mutex and write to the pipe, and the loop
 * reads those flags after waking. Each connection buffers bytes until a request is whole, records
 * it, and sends the matching canned reply and trickle. It then closes, keeps reading or stalls.
 */
#include "raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "loopback_listen.h"

namespace melvara::test {

namespace {

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;  // the client left; nothing more to do
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Length of the first whole request in buffer, or 0 while it is incomplete.
std::size_t WholeRequestLength(const std::string& buffer) {
    const auto headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return 0;
    }
    const std::string head = buffer.substr(0, headEnd + 4);
    std::size_t bodyLength = 0;
    // Only Content-Length sizes the body, and without it the request ends at the blank line: with
    // a 40-byte head and length 5, a 43-byte buffer gives 0 and a 45-byte one gives 45.
    const std::string length = HeaderValueOf(head, "Content-Length");
    if (!length.empty()) {
        bodyLength = std::stoul(length);
    }
    const std::size_t total = headEnd + 4 + bodyLength;
    return buffer.size() >= total ? total : 0;
}

struct Connection {
    int fd;
    std::string buffer;
    bool stalled = false;
};

}  // namespace

RawServer::RawServer(std::vector<CannedReply> replies, Trickle trickle)
    : replies_(std::move(replies)), trickle_(std::move(trickle)) {
    listenFd_ = ListenOnLoopback(16, &port_);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("pipe");
    }
    thread_ = std::thread([this] { Run(); });
}

RawServer::~RawServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before waking, so Run sees it when it reads the flag after draining
        // the pipe.
        stop_ = true;
    }
    Wake();
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string RawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int RawServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void RawServer::Release() {
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    Wake();
}

void RawServer::Wake() {
    const char byte = 1;
    // Wakes may pile up in the pipe; Run drains up to 64 bytes at once and reads the flags under
    // the lock, so extra bytes only cost spare rounds.
    static_cast<void>(::write(wakeFds_[1], &byte, 1));
}

bool RawServer::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

// Blocks this server's loop while it trickles: one connection at a time is all
// a trickle test needs.
void RawServer::SendTrickle(int fd) const {
    for (const char byte : trickle_.bytes) {
        // Checking Stopping before each byte lets the destructor's join finish within one interval
        // rather than after the whole trickle.
        if (Stopping() || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
            return;  // stopping, or the client gave up
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(trickle_.intervalMs));
    }
}

void RawServer::Run() {
    std::vector<Connection> connections;
    for (;;) {
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& c : connections) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        bool released = false;
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            static_cast<void>(::read(wakeFds_[0], drain, sizeof drain));
            std::lock_guard lock(mutex_);
            if (stop_) {
                break;
            }
            // release_ is consumed for this round only, so Release ends the connections stalled
            // now, not ones that stall later.
            released = std::exchange(release_, false);
        }
        // fds was built before this accept, so the new connection has no poll slot yet and is
        // skipped until the next round.
        const std::size_t polled = connections.size();  // a new connection waits a round
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connections.push_back({fd, {}});
                std::lock_guard lock(mutex_);
                ++connections_;
            }
        }
        for (std::size_t i = 0; i < polled; ++i) {
            Connection& c = connections[i];
            const short events = fds[2 + i].revents;
            // A stalled connection that is neither released nor hung up is drained and otherwise
            // ignored, and is closed only when the client leaves.
            if (c.stalled && !released && (events & (POLLHUP | POLLERR)) == 0) {
                if ((events & POLLIN) != 0) {
                    char scratch[4096];
                    if (::recv(c.fd, scratch, sizeof scratch, 0) <= 0) {
                        ::close(c.fd);
                        c.fd = -1;  // the client gave up
                    }
                }
                continue;
            }
            if (c.stalled) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char data[16384];
            const ssize_t n = ::recv(c.fd, data, sizeof data, 0);
            if (n <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.buffer.append(data, static_cast<std::size_t>(n));
            // Serves every whole request already buffered, so pipelined requests are answered in
            // order until the connection closes or stalls.
            while (c.fd >= 0 && !c.stalled) {
                const std::size_t length = WholeRequestLength(c.buffer);
                if (length == 0) {
                    break;
                }
                CannedReply reply;
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(c.buffer.substr(0, length));
                    // requests_ already holds this request, so request n takes reply n-1, clamped
                    // to the last: with two replies, request 5 gets the second. No replies means
                    // an empty reply that closes.
                    reply = replies_.empty()
                                ? CannedReply{}
                                : replies_[std::min(requests_.size(), replies_.size()) - 1];
                }
                c.buffer.erase(0, length);
                SendAll(c.fd, reply.bytes);
                SendTrickle(c.fd);
                if (reply.then == CannedReply::Then::Close) {
                    ::shutdown(c.fd, SHUT_WR);
                    ::close(c.fd);
                    c.fd = -1;
                } else if (reply.then == CannedReply::Then::Stall) {
                    c.stalled = true;
                }
            }
        }
        // Closed connections are marked with fd -1 during the round and dropped together
        // afterwards, so indices into fds stay aligned while iterating.
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
    for (const auto& c : connections) {
        ::close(c.fd);
    }
}

int UnusedPort() {
    int port = 0;
    const int fd = ListenOnLoopback(16, &port);
    ::close(fd);
    return port;
}

FullBacklogPort::FullBacklogPort() {
    // After listening with 16, the socket listens again with a backlog of 0, so only a few
    // connections queue, and nothing accepts them.
    listenFd_ = ListenOnLoopback(16, &port_);
    ::listen(listenFd_, 0);
    // Fill the accept queue; the connections that fit complete at once.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so a connect the queue cannot take does not hold up the constructor; the
        // connect results are ignored.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(fd);
    }
}

FullBacklogPort::~FullBacklogPort() {
    for (const int fd : fillers_) {
        ::close(fd);
    }
    ::close(listenFd_);
}

}  // namespace melvara::test
