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
    // Forgets a path whose file its writer has renamed or removed.
    void Remove(const std::string& path);

    // Refuses every later Add and removes every registered file. Idempotent.
    void CloseAndRemoveAll();
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
    bool closed_ = false;
};

}  // namespace melvara::platform
