/*
 * Checks that COM initialization is counted per thread. The first CoInitialize on a thread returns
 * 0 and a nested one returns 1, another thread starts from zero, and an extra CoUninitialize
 * leaves the count at zero.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <thread>

namespace melvara::platform {
namespace {

TEST(ComTest, CountsPerThreadAndBalances) {
    // The test needs this thread to start uninitialized.
    ASSERT_EQ(ComInitCount(), 0);
    EXPECT_EQ(CoInitialize(), 0);
    EXPECT_EQ(CoInitialize(), 1);
    EXPECT_EQ(ComInitCount(), 2);

    int otherThreadCount = -1;
    long otherThreadResult = -1;
    std::thread other([&] {
        otherThreadResult = CoInitialize();
        otherThreadCount = ComInitCount();
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(otherThreadResult, 0);
    EXPECT_EQ(otherThreadCount, 1);

    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ComInitCount(), 0);
    CoUninitialize();  // unbalanced: stays at zero
    EXPECT_EQ(ComInitCount(), 0);
    EXPECT_EQ(CoInitialize(), 0);
    CoUninitialize();
}

}  // namespace
}  // namespace melvara::platform
