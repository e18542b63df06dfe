/*
 * Keeps running fixtures under increasing numbers behind one mutex; ids start at 1 and are never
 * reused, so a closed id stays unknown to Find and Remove.
 */
#include "hosted_servers.h"

#include <utility>

namespace melvara::test {

int HostedServers::Add(HostedServer server) {
    std::lock_guard lock(mutex_);
    const int id = nextId_++;
    servers_.emplace(id, std::move(server));
    return id;
}

std::optional<HostedServer> HostedServers::Find(int id) const {
    std::lock_guard lock(mutex_);
    const auto found = servers_.find(id);
    if (found == servers_.end()) {
        return std::nullopt;
    }
    // Returns a copy that shares ownership, so the server outlives a concurrent Remove while the
    // caller holds it.
    return found->second;
}

bool HostedServers::Remove(int id) {
    HostedServer removed;  // stopped outside the lock
    {
        std::lock_guard lock(mutex_);
        const auto found = servers_.find(id);
        if (found == servers_.end()) {
            return false;
        }
        removed = std::move(found->second);
        servers_.erase(found);
    }
    return true;
}

}  // namespace melvara::test
