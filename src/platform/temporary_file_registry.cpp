/*
 * Tracks the paths of temporary files being written, guarded by one mutex so that Add, Remove and
 * CloseAndRemoveAll can run from different threads; closing is one-way.
 */
#include "platform/temporary_file_registry.h"

#include <unistd.h>

namespace melvara::platform {

bool TemporaryFileRegistry::Add(const std::string& path) {
    const std::lock_guard lock(mutex_);
    // The check runs under the same lock as the sweep, so no path can be added after the sweep and
    // then left on disk.
    if (closed_) {
        return false;
    }
    paths_.insert(path);
    return true;
}

void TemporaryFileRegistry::Remove(const std::string& path) {
    const std::lock_guard lock(mutex_);
    paths_.erase(path);
}

void TemporaryFileRegistry::CloseAndRemoveAll() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (const std::string& path : paths_) {
        unlink(path.c_str());  // a writer that renamed it already leaves nothing to remove
    }
    paths_.clear();
}

bool TemporaryFileRegistry::Closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace melvara::platform
