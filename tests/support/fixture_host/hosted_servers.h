#pragma once

// The servers the fixture host runs for its clients, by number: each is one of
// the loopback fixtures, kept until a client closes it or the host stops.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace melvara::test {

struct HostedServer {
    std::shared_ptr<void> server;
    int port = 0;
    // Recorded requests and release, for servers that have them.
    std::function<std::vector<std::string>()> requests;
    std::function<void()> release;
};

class HostedServers {
  public:
    int Add(HostedServer server);
    std::optional<HostedServer> Find(int id) const;
    bool Remove(int id);

  private:
    mutable std::mutex mutex_;
    int nextId_ = 1;
    std::map<int, HostedServer> servers_;
};

}  // namespace melvara::test
