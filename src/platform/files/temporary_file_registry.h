#pragma once

// The temporary files a job is writing right now, so that they can all be
// removed at once when the program has to end before they are finished.

#include <mutex>
#include <set>
#include <string>

namespace melvara::platform {

class TemporaryFileRegistry {
  public:
    // Registers a path (the operating system's form) before the file is made.
    // False once the registry is closed: the file must not be made then.
    bool Add(const std::string& path);
    // Forgets a path: its writer has removed the file, or takes it back to
    // rename it. False once the registry is closed: the file is being removed
    // then and must not be renamed.
    bool Remove(const std::string& path);

    // Refuses every later Add and removes every registered file. Idempotent.
    void CloseAndRemoveAll();
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
    bool closed_ = false;
};

}  // namespace melvara::platform
