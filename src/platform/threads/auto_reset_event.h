#pragma once

#include <chrono>
#if defined(_WIN32)
#include "platform/win32/win32_handle.h"
#else
#include <condition_variable>
#include <mutex>
#endif

// An unnamed auto-reset event: Set() releases one waiter (or the next one to
// come) and the event resets itself as that waiter leaves.

namespace melvara::platform {

class AutoResetEvent {
  public:
    AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // Back to non-signalled without waking anyone.
    void Reset();
    void Wait();
    // True when signalled within `timeout`, false when the time ran out.
    bool Wait(std::chrono::milliseconds timeout);

  private:
#if defined(_WIN32)
    Win32Handle event_;  // the system's own auto-reset event
#else
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
#endif
};

}  // namespace melvara::platform
