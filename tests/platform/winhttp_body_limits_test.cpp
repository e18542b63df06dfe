#include "platform/net/winhttp_body_limits.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/net/winhttp_api.h"

namespace melvara::platform {
namespace {

struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// The receive time-out each wait for more of the body is given, for a request
// without time-outs of its own under a stall window of `seconds`.
DWORD FirstBodyWaitMs(long seconds) {
    const InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    const InternetHandle connection(WinHttpConnect(session.get(), L"localhost", 80, 0));
    const InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", L"/", nullptr,
                                                    WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    EXPECT_TRUE(request);
    if (!request || !WinHttpSetTimeouts(request.get(), 0, 0, 0, 0)) {
        return 0;
    }
    WinHttpBodyLimits limits(request.get(), {1, seconds});
    EXPECT_TRUE(limits.Apply());
    EXPECT_TRUE(limits.BeforeWait());
    DWORD waitMs = 0;
    DWORD size = sizeof waitMs;
    EXPECT_TRUE(WinHttpQueryOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &waitMs, &size));
    return waitMs;
}

// A window longer than the system can spell in milliseconds must not wrap
// round to a short wait that ends a slow body as a stall.
TEST(WinHttpBodyLimitsTest, AWaitWithinAVeryLongStallWindowIsNotCutShort) {
    constexpr DWORD kOneDayMs = 24 * 3600 * 1000;
    EXPECT_GE(FirstBodyWaitMs(3600), DWORD{3599000});
    EXPECT_LE(FirstBodyWaitMs(3600), DWORD{3600000});
    EXPECT_GE(FirstBodyWaitMs(4294968), kOneDayMs);  // 4,294,968,000 ms wraps to 704
    EXPECT_GE(FirstBodyWaitMs(60L * 24 * 3600), kOneDayMs);
}

}  // namespace
}  // namespace melvara::platform
