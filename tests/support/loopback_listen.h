#pragma once

// A listening socket on 127.0.0.1 at a port the system picks, for the
// loopback test servers.

#include <functional>

namespace melvara::test {

// The listening descriptor (close-on-exec); its port goes to *port. Throws
// std::runtime_error, with nothing left open, when the socket cannot listen.
int ListenOnLoopback(int backlog, int* port);

// Accepts connections on listenFd (close-on-exec) and hands each to serve,
// which owns it, until wakeFd becomes readable or its other end is closed.
void AcceptUntilWoken(int listenFd, int wakeFd, const std::function<void(int fd)>& serve);

}  // namespace melvara::test
