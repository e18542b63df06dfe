/*
 * Runs the accepting server on one thread that polls a wake pipe, the listening socket and every
 * held connection. The destructor writes to the pipe and joins before closing descriptors, so the
 * thread never polls a closed one. Gzip and Deflate share one single-call compressor that differs
 * only in the window bits that choose the wrapper.
 */
#include "hostile_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "loopback_listen.h"

namespace melvara::test {

AcceptingServer::AcceptingServer(Mode mode) : mode_(mode) {
    listenFd_ = ListenOnLoopback(16, &port_);
    // The destructor never runs for a throwing constructor, so the listening socket is closed by
    // hand here.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("accepting server: pipe");
    }
    // Started last, once every descriptor Run uses exists.
    thread_ = std::thread([this] { Run(); });
}

AcceptingServer::~AcceptingServer() {
    const char byte = 1;
    static_cast<void>(::write(wakeFds_[1], &byte, 1));
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string AcceptingServer::Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void AcceptingServer::Run() {
    std::vector<int> held;
    for (;;) {
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const int fd : held) {
            fds.push_back({fd, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, just polls again.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char scratch[4096];
                // Reading discards what the client sends; zero or an error means it left, and only
                // then is the connection closed and dropped.
                if (::recv(fds[i].fd, scratch, sizeof scratch, 0) <= 0) {
                    ::close(fds[i].fd);
                    std::erase(held, fds[i].fd);
                }
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            if (mode_ == Mode::GarbageClose) {
                static constexpr char kGarbage[] =
                    "HTTP/1.1 400 Bad Request\r\n\r\nno TLS here\r\n";
                // sizeof counts the literal's terminating NUL, hence minus one.
                static_cast<void>(::send(fd, kGarbage, sizeof kGarbage - 1, MSG_NOSIGNAL));
                ::close(fd);
            } else {
                held.push_back(fd);
            }
        }
    }
    for (const int fd : held) {
        ::close(fd);
    }
}

namespace {

std::string Compress(const std::string& bytes, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound gives room for the whole output, so one Z_FINISH call should end the stream.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

}  // namespace

std::string Gzip(const std::string& bytes) {
    // Adding 16 to the window bits asks zlib for a gzip header and trailer; plain 15 gives the
    // zlib wrapper.
    return Compress(bytes, 15 + 16);
}

std::string Deflate(const std::string& bytes) {
    return Compress(bytes, 15);
}

}  // namespace melvara::test
