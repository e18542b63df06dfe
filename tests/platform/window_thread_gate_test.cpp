// The gate to the window's thread on its own, with no toolkit: a window
// thread of the test's making serves the queue, so the same cases run on every
// target, whichever toolkit backend it has.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/gui_window_thread_gate.h"

namespace melvara::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kHang = 30s;

// A thread that runs posted tasks in order, as a window thread's event loop does.
class LoopThread {
  public:
    LoopThread() : thread_([this] { Loop(); }) {}
    ~LoopThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_all();
    }
    // Runs task there and waits for it: how the test makes things on that thread.
    void RunThere(const std::function<void()>& task) {
        std::promise<void> done;
        Post([&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }
    void Wake() {
        wakes_.fetch_add(1);
        changed_.notify_all();
    }
    int Wakes() const { return wakes_.load(); }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stop_ = false;
    std::atomic<int> wakes_{0};
    std::thread thread_;  // last: starts once the rest exists
};

class LoopQueue : public WindowThreadQueue {
  public:
    LoopQueue(LoopThread& loop, bool accepts) : loop_(loop), accepts_(accepts) {}
    bool Post(std::function<void()> task) override {
        if (!accepts_) {
            return false;
        }
        loop_.Post(std::move(task));
        return true;
    }
    void Wake() override { loop_.Wake(); }

  private:
    LoopThread& loop_;
    bool accepts_;
};

// A gate made on the loop's thread, as a window makes its own.
std::unique_ptr<WindowThreadGate> GateOn(LoopThread& loop, bool accepts = true) {
    std::unique_ptr<WindowThreadGate> gate;
    loop.RunThere([&] {
        gate = std::make_unique<WindowThreadGate>(std::make_unique<LoopQueue>(loop, accepts));
    });
    return gate;
}

TEST(WindowThreadGateCore, CallsFromManyThreadsRunThereOneAtATimeAndWait) {
    LoopThread loop;
    const std::unique_ptr<WindowThreadGate> gate = GateOn(loop);
    const WindowThreadCaller caller = gate->Caller();
    std::thread::id loopThread;
    loop.RunThere([&] { loopThread = std::this_thread::get_id(); });

    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    int counter = 0;  // touched only on the loop's thread
    std::atomic<bool> elsewhere{false};
    std::atomic<bool> unordered{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            EXPECT_FALSE(caller.OnWindowThread());
            int last = -1;
            for (int i = 0; i < kCalls; ++i) {
                const int seen = caller
                                     .Call([&] {
                                         if (std::this_thread::get_id() != loopThread) {
                                             elsewhere = true;
                                         }
                                         return ++counter;
                                     })
                                     .value_or(-1);
                // Synchronous: the call's effect is there when it returns.
                if (seen <= last) {
                    unordered = true;
                }
                last = seen;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(elsewhere.load());
    EXPECT_FALSE(unordered.load());
    loop.RunThere([&] { EXPECT_EQ(counter, kThreads * kCalls); });
    EXPECT_EQ(gate->PendingRequests(), 0u);

    // On the loop's own thread a call runs at once, nested calls too.
    loop.RunThere([&] {
        EXPECT_TRUE(caller.OnWindowThread());
        EXPECT_EQ(caller.Call([&] { return caller.Call([] { return 7; }).value_or(-1); }), 7);
    });
    loop.RunThere([&] { gate->Close(); });
}

TEST(WindowThreadGateCore, ClosingReleasesWaitingCallersAndDropsTheirTasks) {
    LoopThread loop;
    const std::unique_ptr<WindowThreadGate> gate = GateOn(loop);
    const WindowThreadCaller caller = gate->Caller();

    // The loop is busy: requests queue up behind what it is doing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    loop.Post([released] { released.wait(); });
    std::atomic<int> ran{0};
    std::vector<std::future<bool>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(
            std::async(std::launch::async, [&] { return caller.Run([&] { ++ran; }); }));
    }
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (gate->PendingRequests() != 3) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "requests never arrived";
        std::this_thread::yield();
    }
    const auto closer = gate->Closer();
    closer();  // from this thread, as a backend's "window is ending" callback may
    for (auto& result : waiting) {
        ASSERT_EQ(result.wait_for(kHang), std::future_status::ready) << "a caller was left waiting";
        EXPECT_FALSE(result.get());
    }
    EXPECT_EQ(gate->PendingRequests(), 0u);
    EXPECT_FALSE(caller.IsOpen());
    EXPECT_FALSE(caller.Run([&] { ++ran; }));

    // The loop gets to the dropped requests later and runs none of them.
    release.set_value();
    loop.RunThere([] {});
    EXPECT_EQ(ran.load(), 0);
}

TEST(WindowThreadGateCore, WakeReachesTheQueueOnlyWhileOpen) {
    LoopThread loop;
    const std::unique_ptr<WindowThreadGate> gate = GateOn(loop);
    const WindowThreadCaller caller = gate->Caller();
    caller.Wake();
    EXPECT_EQ(loop.Wakes(), 1);
    gate->Close();
    caller.Wake();
    WindowThreadCaller().Wake();
    EXPECT_EQ(loop.Wakes(), 1);
}

TEST(WindowThreadGateCore, AQueueThatRefusesGivesFalseAtOnce) {
    LoopThread loop;
    const std::unique_ptr<WindowThreadGate> gate = GateOn(loop, false);
    bool ran = false;
    auto result =
        std::async(std::launch::async, [&] { return gate->Caller().Run([&] { ran = true; }); });
    ASSERT_EQ(result.wait_for(kHang), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(ran);
    EXPECT_EQ(gate->PendingRequests(), 0u);
    EXPECT_TRUE(gate->Caller().IsOpen());  // one refused post does not end the window
}

}  // namespace
}  // namespace melvara::platform
