#pragma once

// The fixture host's control port on 127.0.0.1: clients start, query and
// close loopback fixtures through it (messages in fixture_protocol.h).
//   raw <trickle bytes> <trickle interval ms> (<then> <bytes>)...  -> ok <id> <port>
//   tls <certificate> <backend port>                               -> ok <id> <port>
//   accepting <silent|garbage>                                     -> ok <id> <port>
//   backlog                                                        -> ok <id> <port>
//   unused                                                         -> ok <port>
//   requests <id>                                                  -> ok <request>...
//   release <id> | close <id>                                      -> ok
//   gzip <bytes> | deflate <bytes>                                 -> ok <bytes>
// Anything else gets "error" and a reason.

#include <thread>

#include "fixture_protocol.h"
#include "hosted_servers.h"

namespace melvara::test {

class ControlServer {
  public:
    ControlServer();
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    int Port() const { return port_; }
    // One request, answered: what a connection to the port gets.
    FixtureMessage Handle(const FixtureMessage& request);

  private:
    void Run();
    void Serve(int fd);

    HostedServers servers_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

}  // namespace melvara::test
