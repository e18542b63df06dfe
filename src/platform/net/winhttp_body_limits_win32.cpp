#include "platform/net/winhttp_body_limits.h"

#include <algorithm>

namespace melvara::platform {

namespace {

bool SetTimeoutOption(HINTERNET request, DWORD option, DWORD ms) {
    return WinHttpSetOption(request, option, &ms, sizeof ms) != FALSE;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

WinHttpBodyLimits::WinHttpBodyLimits(HINTERNET request, StallLimit stall, std::uint64_t maxBytes)
    : request_(request), stall_(stall), maxBytes_(maxBytes) {}

bool WinHttpBodyLimits::Apply() {
    if (stall_.bytes < 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD receiveMs = 0;
    DWORD size = sizeof receiveMs;
    if (WinHttpQueryOption(request_, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receiveMs, &size) &&
        receiveMs != INFINITE) {
        receiveMs_ = receiveMs;
    }
    if (stall_.seconds > 0 && stall_.bytes > 0) {
        // A head is far smaller than a stall's bytes: one that takes longer than
        // the stall's time to arrive is a trickle too. The system may not offer
        // the option; the receive time-out then bounds each wait all the same.
        const DWORD stallMs = static_cast<DWORD>(std::min(stall_.seconds, 24L * 3600)) * 1000;
        if (receiveMs_ == 0 || stallMs < receiveMs_) {
            SetTimeoutOption(request_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, stallMs);
        }
    }
    return true;
}

bool WinHttpBodyLimits::BeforeWait() {
    if (stall_.seconds <= 0 || stall_.bytes <= 0) {
        return true;
    }
    const auto now = Clock::now();
    if (!bodyStarted_) {
        bodyStarted_ = true;
        windowStart_ = now;  // the window opens with the body
    }
    const auto deadline = windowStart_ + std::chrono::seconds(stall_.seconds);
    if (now >= deadline) {
        return Fail(ERROR_WINHTTP_TIMEOUT);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const DWORD waitMs =
        receiveMs_ != 0 && receiveMs_ < left ? receiveMs_ : static_cast<DWORD>(left);
    // Without the shorter wait the stall is still caught, only later.
    SetTimeoutOption(request_, WINHTTP_OPTION_RECEIVE_TIMEOUT, waitMs);
    return true;
}

bool WinHttpBodyLimits::Took(std::uint64_t count) {
    if (count > maxBytes_ - bodyBytes_) {
        return Fail(ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
    }
    bodyBytes_ += count;
    if (stall_.seconds <= 0 || stall_.bytes <= 0) {
        return true;
    }
    const auto now = Clock::now();
    windowBytes_ += count;
    if (windowBytes_ >= static_cast<std::uint64_t>(stall_.bytes)) {
        windowStart_ = now;
        windowBytes_ = 0;
        return true;
    }
    return now - windowStart_ < std::chrono::seconds(stall_.seconds) || Fail(ERROR_WINHTTP_TIMEOUT);
}

}  // namespace melvara::platform
