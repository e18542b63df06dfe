#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace melvara::test {

// A latch on a mutex and a condition variable. The mingw-w64 GCC 12 library
// builds std::latch (and every std::atomic wait) on a waiter pool that loads
// the value outside its lock, so a count_down between that load and the wait
// is lost and the waiter sleeps for ever; tests that run on Windows use this.
class CountDownLatch {
  public:
    explicit CountDownLatch(std::size_t count) : count_(count) {}
    CountDownLatch(const CountDownLatch&) = delete;
    CountDownLatch& operator=(const CountDownLatch&) = delete;

    void CountDown() {
        // Notified under the lock: a waiter may destroy the latch as soon as it
        // sees zero, and it cannot see zero before this call lets go of it.
        std::lock_guard lock(mutex_);
        if (count_ != 0 && --count_ == 0) {
            reachedZero_.notify_all();
        }
    }

    void Wait() {
        std::unique_lock lock(mutex_);
        reachedZero_.wait(lock, [this] { return count_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable reachedZero_;
    std::size_t count_;
};

}  // namespace melvara::test
