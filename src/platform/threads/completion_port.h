#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#if defined(_WIN32)
#include "platform/win32/win32_handle.h"
#else
#include <condition_variable>
#include <mutex>
#include <vector>
#endif

// An I/O completion port that is not bound to any file (on Windows the
// system's own, elsewhere a stand-in): a FIFO of packets that threads post and
// take. One packet goes to exactly one taker, in
// the order the packets were posted; closing the port fails every waiter.

namespace melvara::platform {

struct CompletionPacket {
    std::uint32_t bytesTransferred = 0;
    std::uintptr_t completionKey = 0;
    std::uintptr_t overlapped = 0;
};

class CompletionPort {
  public:
    CompletionPort();
    ~CompletionPort();
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    // Queues a packet and wakes one waiter. False once the port is closed.
    bool Post(std::uint32_t bytesTransferred, std::uintptr_t completionKey,
              std::uintptr_t overlapped);

    // Takes the oldest packet, waiting without limit (no timeout) or at most
    // `timeout`. Empty when the wait timed out or the port is (or becomes) closed.
    std::optional<CompletionPacket> Take(
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Drops every queued packet and wakes every waiter with failure.
    void Close();
    // Opens a closed port again, empty, so that one object can serve many
    // generations of users without its address ever becoming invalid. No
    // thread may be inside Take or Post while it runs.
    void Reopen();

    bool IsClosed() const;
    std::size_t QueuedPackets() const;
    // Threads blocked in Take right now.
    std::size_t Waiters() const;

  private:
#if defined(_WIN32)
    // The system's port. Close does not close it: not every implementation of
    // the system wakes the waiters of a port whose handle goes away. Reopen
    // replaces it with a new, empty one.
    Win32Handle port_;
    std::atomic<bool> closed_{false};
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> waiters_{0};
#else
    void Grow();

    mutable std::mutex mutex_;
    std::condition_variable available_;
    // Ring buffer: posting does not allocate until the queue outgrows it.
    std::vector<CompletionPacket> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t waiters_ = 0;
    bool closed_ = false;
#endif
};

}  // namespace melvara::platform
