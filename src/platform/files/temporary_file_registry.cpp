/*
 * Tracks temporary paths under one mutex. Once CloseAndRemoveAll sets closed_, Add refuses and
 * Remove returns false, and that is how writers learn not to make or rename a file.
 */
#include "platform/files/temporary_file_registry.h"

#include "platform/files/file_system.h"

namespace melvara::platform {

bool TemporaryFileRegistry::Add(const std::string& path) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    paths_.insert(path);
    return true;
}

bool TemporaryFileRegistry::Remove(const std::string& path) {
    const std::lock_guard lock(mutex_);
    paths_.erase(path);
    // The path is forgotten even when closed; only the answer changes.
    return !closed_;
}

void TemporaryFileRegistry::CloseAndRemoveAll() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (const std::string& path : paths_) {
        RemoveOsFile(path);  // a writer that renamed it already leaves nothing to remove
    }
    paths_.clear();
}

bool TemporaryFileRegistry::Closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace melvara::platform
