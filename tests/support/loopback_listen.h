#pragma once

// A listening socket on 127.0.0.1 at a port the system picks, for the
// loopback test servers.

namespace melvara::test {

// The listening descriptor (close-on-exec); its port goes to *port. Throws
// std::runtime_error, with nothing left open, when the socket cannot listen.
int ListenOnLoopback(int backlog, int* port);

}  // namespace melvara::test
