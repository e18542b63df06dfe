#include "loopback_listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace melvara::test {

int ListenOnLoopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port zero lets the kernel pick a free port, which getsockname reads back into address below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Any failing step closes the socket before throwing, so callers only ever get a listening
    // descriptor.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

void AcceptUntilWoken(int listenFd, int wakeFd, const std::function<void(int fd)>& serve) {
    for (;;) {
        pollfd fds[] = {{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // Any event counts, so a POLLHUP from the pipe's closed write end also stops the loop.
        if (fds[0].revents != 0) {
            return;
        }
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // serve runs on this thread; the next connection is accepted only after it returns.
            serve(fd);
        }
    }
}

}  // namespace melvara::test
