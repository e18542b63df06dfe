#include "platform/net/winhttp_body_limits.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/response_head.h"

namespace melvara::platform {

namespace {

bool SetTimeoutOption(HINTERNET request, DWORD option, DWORD ms) {
    return WinHttpSetOption(request, option, &ms, sizeof ms) != FALSE;
}

// A header of the request (WINHTTP_QUERY_FLAG_REQUEST_HEADERS) or of its
// response, as text; empty when it is not there.
std::wstring HeaderOf(HINTERNET request, DWORD level) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return {};
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

// The length the response's head announces for a body that will follow;
// none for chunked framing, a bodiless response, or no plain number.
std::optional<std::uint64_t> AnnouncedLength(HINTERNET request) {
    const std::wstring length = HeaderOf(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (length.empty() || !HeaderOf(request, WINHTTP_QUERY_TRANSFER_ENCODING).empty() ||
        HeaderOf(request, WINHTTP_QUERY_REQUEST_METHOD | WINHTTP_QUERY_FLAG_REQUEST_HEADERS) ==
            L"HEAD") {
        return std::nullopt;
    }
    const std::wstring status = HeaderOf(request, WINHTTP_QUERY_STATUS_CODE);
    if (status == L"204" || status == L"304") {
        return std::nullopt;
    }
    std::string digits;
    for (const wchar_t c : length) {
        if (c < L'0' || c > L'9') {
            return std::nullopt;  // the system has judged such a head already
        }
        digits.push_back(static_cast<char>(c));
    }
    return LengthValue(digits);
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
    // The wait for the head: as long as the receive time-out, as on the
    // stand-in (wine waits for ever otherwise), and no longer than a stall: a
    // head is far smaller than a stall's bytes, so one that takes longer to
    // arrive is a trickle too.
    DWORD headMs = receiveMs_;
    if (stall_.seconds > 0 && stall_.bytes > 0) {
        const DWORD stallMs = static_cast<DWORD>(std::min(stall_.seconds, 24L * 3600)) * 1000;
        headMs = headMs == 0 ? stallMs : std::min(headMs, stallMs);
    }
    // A system without the option bounds the wait by its receive time-out.
    if (headMs != 0) {
        SetTimeoutOption(request_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, headMs);
    }
    return true;
}

bool WinHttpBodyLimits::BeforeWait() {
    const auto now = Clock::now();
    if (!bodyStarted_) {
        bodyStarted_ = true;
        windowStart_ = now;  // the window opens with the body
        // A body announced over the cap fails before any of it is waited for.
        const std::optional<std::uint64_t> announced = AnnouncedLength(request_);
        if (announced && *announced > maxBytes_) {
            return Fail(ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
        }
    }
    if (stall_.seconds <= 0 || stall_.bytes <= 0) {
        return true;
    }
    const auto deadline = windowStart_ + std::chrono::seconds(stall_.seconds);
    if (now >= deadline) {
        return Fail(ERROR_WINHTTP_TIMEOUT);
    }
    // A window of weeks would wrap round in a DWORD to a wait of moments; the
    // longest time-out the system takes (a positive int) is a stall's bound too.
    const auto left = std::min<std::int64_t>(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count(), INT_MAX);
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

bool WinHttpBodyLimits::Ended() {
    const std::optional<std::uint64_t> announced = AnnouncedLength(request_);
    return !announced || bodyBytes_ >= *announced || Fail(ERROR_WINHTTP_CONNECTION_ERROR);
}

}  // namespace melvara::platform
