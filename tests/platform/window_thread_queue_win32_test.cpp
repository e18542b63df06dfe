#include "platform/gui/window_thread_queue_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "gui_win32_test_support.h"
#include "platform/gui/gui_message_pump.h"
#include "platform/process/message_pump.h"

namespace melvara::platform {
namespace {

using test::PumpUntil;

// Waits, without handling anything, until the gate holds n unserved requests.
bool AwaitPending(const WindowThreadGate& gate, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + test::kHang;
    while (gate.PendingRequests() != n) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(Win32WindowThreadGate, RequestsOfEachThreadRunOnTheWindowThreadInTheirOrder) {
    Win32WindowThreadGate owner;
    const WindowThreadCaller caller = owner.Gate().Caller();
    const auto windowThread = std::this_thread::get_id();
    EXPECT_TRUE(caller.OnWindowThread());
    EXPECT_EQ(caller.Call([] { return 42; }), 42);  // directly, on this thread

    constexpr int kThreads = 8;
    constexpr int kCalls = 40;
    std::vector<int> lastSeen(kThreads, -1);  // window thread only: no lock on purpose
    std::atomic<int> wrong{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            EXPECT_FALSE(caller.OnWindowThread());
            for (int i = 0; i < kCalls; ++i) {
                const bool ran = caller.Run([&] {
                    if (std::this_thread::get_id() != windowThread || lastSeen[t] != i - 1) {
                        ++wrong;
                    }
                    lastSeen[t] = i;
                });
                if (!ran) {
                    ++wrong;
                }
            }
            ++finished;
        });
    }
    EXPECT_TRUE(PumpUntil([&] { return finished == kThreads; }));
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(owner.Gate().PendingRequests(), 0u);
}

TEST(Win32WindowThreadGate, ClosingReleasesAWaitingCallerAndItsTaskNeverRuns) {
    Win32WindowThreadGate owner;
    const WindowThreadCaller caller = owner.Gate().Caller();
    std::atomic<bool> ran{false};

    auto waiting = std::async(std::launch::async, [&] { return caller.Run([&] { ran = true; }); });
    ASSERT_TRUE(AwaitPending(owner.Gate(), 1));
    owner.Gate().Close();
    ASSERT_EQ(waiting.wait_for(test::kHang), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // Its announcement is still queued; handling it must not run the task.
    ProcessGuiMessages();
    EXPECT_FALSE(ran);

    auto later = std::async(std::launch::async, [&] { return caller.Call([] { return 1; }); });
    ASSERT_EQ(later.wait_for(test::kHang), std::future_status::ready);
    EXPECT_FALSE(later.get().has_value());
}

TEST(Win32WindowThreadGate, GatesGoingWhileCallersHammerNeverStrandOne) {
    for (int round = 0; round < 30; ++round) {
        auto owner = std::make_unique<Win32WindowThreadGate>();
        const WindowThreadCaller caller = owner->Gate().Caller();
        std::atomic<int> served{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 3; ++t) {
            workers.emplace_back([&] {
                while (caller.Run([&] { ++served; })) {
                }
            });
        }
        const int target = round % 5;
        ASSERT_TRUE(PumpUntil([&] { return served >= target; }));
        owner.reset();
        for (auto& worker : workers) {
            worker.join();
        }
        ProcessGuiMessages();  // announcements for a window that is gone
    }
}

TEST(Win32WindowThreadGate, WakeEndsTheWindowThreadsWaitForMessages) {
    Win32WindowThreadGate owner;
    const WindowThreadCaller caller = owner.Gate().Caller();

    // Given before the wait starts, a wake is not lost.
    std::thread([caller] { caller.Wake(); }).join();
    WaitForGuiMessages();

    // Given while the window's thread waits, it ends the wait as well.
    std::atomic<bool> returned{false};
    std::thread waker([&] {
        while (!returned.load()) {
            caller.Wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    WaitForGuiMessages();
    returned = true;
    waker.join();
    ProcessGuiMessages();

    owner.Gate().Close();
    caller.Wake();  // a closed gate reaches no thread
}

TEST(Win32MessagePump, HandlesTheCallingThreadsMessagesAndLeavesAQuitToTheMainLoop) {
    InstallGuiMessagePump();
    Win32WindowThreadGate owner;
    const WindowThreadCaller caller = owner.Gate().Caller();

    // A request from another thread waits in this thread's queue until the
    // installed pump handles it.
    std::atomic<bool> ran{false};
    std::thread worker([&] { caller.Run([&] { ran = true; }); });
    ASSERT_TRUE(AwaitPending(owner.Gate(), 1));
    // Another thread's pump takes only that thread's messages.
    std::thread([] { ProcessPendingMessages(); }).join();
    EXPECT_FALSE(ran);
    ProcessPendingMessages();
    worker.join();
    EXPECT_TRUE(ran);

    // A quit asked for while a job pumps is put back for the main loop, and a
    // wait for messages does not sleep through it.
    ::PostQuitMessage(7);
    ProcessGuiMessages();
    WaitForGuiMessages();
    MSG message;
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

}  // namespace
}  // namespace melvara::platform
