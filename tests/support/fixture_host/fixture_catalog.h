#pragma once

// The named fixtures the host starts at once, for tests that need a server of
// a known kind and nothing recorded: a small site over plain HTTP and over
// HTTPS with each test certificate, and servers that misbehave in one way each.

#include <map>
#include <string>
#include <vector>

#include "hosted_servers.h"

namespace melvara::test {

class FixtureCatalog {
  public:
    FixtureCatalog();

    // Name (upper case, as in MELVARA_FIXTURE_<NAME>) to port.
    const std::map<std::string, int>& Ports() const { return ports_; }

  private:
    void Add(const std::string& name, HostedServer server);

    std::vector<HostedServer> servers_;
    std::map<std::string, int> ports_;
};

// The body /song.mp3 of the catalog's site serves: 4096 bytes, every byte value.
std::string CatalogSongBytes();

}  // namespace melvara::test
