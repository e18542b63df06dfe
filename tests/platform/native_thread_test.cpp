/*
 * Tests how requested thread stack sizes are adjusted and that a created thread runs its routine
 * with its argument on the requested stack. The helpers read the page size and the calling
 * thread's stack size in a platform-specific way. Each thread fills in a Probe through RecordStack
 * and counts down its latch, and the test thread waits on that latch before it reads any field.
 */
#include "platform/threads/native_thread.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "count_down_latch.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace melvara::platform {
namespace {

#if defined(_WIN32)
std::size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// The whole reserved stack of the calling thread.
std::size_t CurrentStackSize() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
}
#else
std::size_t PageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Asks for the attributes of the running thread. If that call fails the result stays 0, so the
// stack-size check further down fails instead of passing by accident. The attributes are destroyed
// only when they were obtained.
std::size_t CurrentStackSize() {
    std::size_t size = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}
#endif

TEST(NativeThreadTest, StackSizesAreWholePagesAndNeverTiny) {
    const std::size_t page = PageSize();
    struct Case {
        std::size_t requested;
        std::size_t expected;
    };
    // A request of 1 or 8192 is raised to kMinimumThreadStack, and one byte over the minimum costs
    // a whole extra page. A request of 0 passes through as 0, which leaves the choice to the
    // system.
    const Case cases[] = {
        {0, 0},  // system default
        {1, kMinimumThreadStack},
        {8192, kMinimumThreadStack},
        {kMinimumThreadStack + 1, kMinimumThreadStack + page},
        {1024 * 1024, 1024 * 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThreadStackSize(c.requested), c.expected) << c.requested;
    }
}

// The latch starts at one and is counted down only after both fields are written, so Wait on the
// test thread orders the reads after the writes.
struct Probe {
    void* argument = nullptr;
    std::size_t stackSize = 0;
    test::CountDownLatch done{1};
};

// Stores its own argument back so the test can check that the routine received the pointer that
// was passed.
void* RecordStack(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->stackSize = CurrentStackSize();
    probe->argument = argument;
    probe->done.CountDown();
    return nullptr;
}

TEST(NativeThreadTest, RunsTheRoutineWithItsArgumentOnTheRequestedStack) {
    constexpr std::size_t kRequested = 512 * 1024;
    Probe chosen;
    Probe standard;
    ASSERT_TRUE(CreateNativeThread(kRequested, &RecordStack, &chosen));
    ASSERT_TRUE(CreateNativeThread(0, &RecordStack, &standard));
    // Both probes live on this stack frame, so the test must wait for both threads before it reads
    // them or returns.
    chosen.done.Wait();
    standard.done.Wait();
    EXPECT_EQ(chosen.argument, &chosen);
    // Comparing against a thread made with size 0 shows that the request was applied rather than
    // ignored.
    EXPECT_GE(chosen.stackSize, kRequested);
    // Sanitizers may add to a stack, but it stays well below the default.
    EXPECT_LT(chosen.stackSize, standard.stackSize);
}

TEST(NativeThreadTest, MissingRoutineIsRefused) {
    // A null routine makes the call return false instead of starting a thread.
    EXPECT_FALSE(CreateNativeThread(0, nullptr, nullptr));
}

}  // namespace
}  // namespace melvara::platform
