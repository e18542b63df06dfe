// An emulated slow link on loopback: accepts on 127.0.0.1, connects each
// client to the target, and carries the bytes both ways through a link with a
// fixed one-way delay and a bandwidth shared by every connection, so round
// trips and pacing cost what they would on a wide-area path.
//
//   link_relay --target ADDRESS:PORT [--port N] [--rtt-ms 40] [--mbit 1000]
//
// A target port of 0 stands for the relay's own port, for a server that
// listens on another loopback address under the port its clients are told.
// Prints "port=N" once listening and runs until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 64 * 1024;
// Read no further ahead than this per direction: beyond it the sender feels
// TCP back-pressure, as it would from a real link's queue.
constexpr std::size_t kQueueLimitBytes = 4 * 1024 * 1024;

class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&&) = delete;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// One direction of the link: bytes leave it one after another at the link's
// rate and arrive a fixed delay later.
class LinkDirection {
  public:
    LinkDirection(Clock::duration delay, double bytesPerSecond)
        : delay_(delay), bytesPerSecond_(bytesPerSecond) {}

    Clock::time_point ArrivalOf(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        Clock::time_point sent = std::max(now, free_);
        if (bytesPerSecond_ > 0) {
            sent += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_));
        }
        free_ = sent;
        return sent + delay_;
    }

  private:
    std::mutex mutex_;
    const Clock::duration delay_;
    const double bytesPerSecond_;
    Clock::time_point free_{};
};

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    std::size_t written = 0;
};

// Bytes read from `from`, waiting for their arrival time before going to `to`.
struct Flow {
    int from;
    int to;
    LinkDirection& link;
    // The connection's own set-up round trip, which the local accept skipped.
    Clock::time_point notBefore;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool ended = false;     // `from` reached its end
    bool shutDown = false;  // and `to` has been told so
};

bool ReadInto(Flow& flow) {
    Chunk chunk;
    chunk.bytes.resize(kChunkBytes);
    const ssize_t got = ::recv(flow.from, chunk.bytes.data(), chunk.bytes.size(), 0);
    if (got < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (got == 0) {
        flow.ended = true;
        return true;
    }
    chunk.bytes.resize(static_cast<std::size_t>(got));
    chunk.due = std::max(flow.link.ArrivalOf(chunk.bytes.size()), flow.notBefore);
    flow.queued += chunk.bytes.size();
    flow.queue.push_back(std::move(chunk));
    return true;
}

bool WriteDue(Flow& flow) {
    const Clock::time_point now = Clock::now();
    while (!flow.queue.empty() && flow.queue.front().due <= now) {
        Chunk& chunk = flow.queue.front();
        const ssize_t put = ::send(flow.to, chunk.bytes.data() + chunk.written,
                                   chunk.bytes.size() - chunk.written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put < 0) {
            return errno == EINTR || errno == EAGAIN;
        }
        chunk.written += static_cast<std::size_t>(put);
        if (chunk.written < chunk.bytes.size()) {
            return true;  // the receiver is full; poll says when it drains
        }
        flow.queued -= chunk.bytes.size();
        flow.queue.pop_front();
    }
    if (flow.ended && flow.queue.empty() && !flow.shutDown) {
        ::shutdown(flow.to, SHUT_WR);
        flow.shutDown = true;
    }
    return true;
}

void Carry(Socket client, Socket server, LinkDirection& up, LinkDirection& down,
           Clock::time_point notBefore) {
    std::array<Flow, 2> flows{Flow{client.fd(), server.fd(), up, notBefore, {}, 0, false, false},
                              Flow{server.fd(), client.fd(), down, notBefore, {}, 0, false, false}};
    while (!(flows[0].shutDown && flows[1].shutDown)) {
        std::array<pollfd, 4> fds{};
        int count = 0;
        std::array<int, 4> role{};  // 0..1 reading flow i, 2..3 waiting to write flow i-2
        Clock::time_point next = Clock::time_point::max();
        for (int i = 0; i < 2; ++i) {
            Flow& flow = flows[static_cast<std::size_t>(i)];
            if (!flow.ended && flow.queued < kQueueLimitBytes) {
                fds[static_cast<std::size_t>(count)] = {flow.from, POLLIN, 0};
                role[static_cast<std::size_t>(count++)] = i;
            }
            if (!flow.queue.empty()) {
                const Chunk& front = flow.queue.front();
                // Due but not yet taken by the receiver: wait until it can take more.
                if (front.due <= Clock::now()) {
                    fds[static_cast<std::size_t>(count)] = {flow.to, POLLOUT, 0};
                    role[static_cast<std::size_t>(count++)] = i + 2;
                } else {
                    next = std::min(next, front.due);
                }
            }
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeoutMs = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
        }
        if (::poll(fds.data(), static_cast<nfds_t>(count), timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        for (int k = 0; k < count; ++k) {
            const auto& fd = fds[static_cast<std::size_t>(k)];
            const int r = role[static_cast<std::size_t>(k)];
            if (r < 2 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                !ReadInto(flows[static_cast<std::size_t>(r)])) {
                return;
            }
        }
        for (Flow& flow : flows) {
            if (!WriteDue(flow)) {
                return;
            }
        }
    }
}

int Connect(const sockaddr_in& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int main(int argc, char** argv) {
    std::string target;
    int port = 0;
    double rttMs = 40;
    double mbit = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--target") {
            target = value;
        } else if (name == "--port") {
            port = std::atoi(value.c_str());
        } else if (name == "--rtt-ms") {
            rttMs = std::atof(value.c_str());
        } else if (name == "--mbit") {
            mbit = std::atof(value.c_str());
        } else {
            target.clear();
            break;
        }
    }
    const auto colon = target.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (argc % 2 == 0 || colon == std::string::npos ||
        ::inet_pton(AF_INET, target.substr(0, colon).c_str(), &to.sin_addr) != 1) {
        std::cerr << "usage: link_relay --target ADDRESS:PORT [--port N] [--rtt-ms 40] "
                     "[--mbit 1000]\n";
        return 2;
    }
    to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(target.c_str() + colon + 1)));
    std::signal(SIGPIPE, SIG_IGN);

    const Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
    const int on = 1;
    ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof at;
    if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener.fd(), 128) != 0 ||
        ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        std::cerr << "link_relay: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (to.sin_port == 0) {
        to.sin_port = at.sin_port;
    }
    std::cout << "port=" << ntohs(at.sin_port) << std::endl;

    const auto oneWay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(rttMs / 2));
    const double bytesPerSecond = mbit * 1e6 / 8;
    LinkDirection up(oneWay, bytesPerSecond);
    LinkDirection down(oneWay, bytesPerSecond);
    for (;;) {
        Socket client(::accept(listener.fd(), nullptr, nullptr));
        if (client.fd() < 0) {
            continue;
        }
        // The client's first bytes reach the server no sooner than they would
        // after a real handshake: one round trip, then their own way over.
        const Clock::time_point notBefore = Clock::now() + 3 * oneWay;
        Socket server(Connect(to));
        if (server.fd() < 0) {
            continue;  // the client sees its connection close
        }
        NoDelay(client.fd());
        NoDelay(server.fd());
        // Each connection lives as long as its peers keep it; the relay runs
        // until it is killed, so its connection threads are never joined.
        std::thread(Carry, std::move(client), std::move(server), std::ref(up), std::ref(down),
                    notBefore)
            .detach();
    }
}
