/*
 * Maps a client's integer parameters to a request method name and a millisecond timeout, with
 * fixed fallbacks for values out of range.
 */
#include "http/request_settings.h"

#include <climits>

namespace melvara::http {

const char* MethodName(int method, int highest) {
    static constexpr const char* kNames[] = {"GET", "POST", "HEAD", "PUT"};
    constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
    if (method < 0 || method > highest || method >= kCount) {
        return kNames[0];
    }
    return kNames[method];
}

int TimeoutMilliseconds(int seconds, int defaultMs) {
    if (seconds < 1) {
        return defaultMs;
    }
    // Widened first: 3,000,000 seconds gives 3,000,000,000, which is clamped to INT_MAX.
    const long long ms = static_cast<long long>(seconds) * 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace melvara::http
