#pragma once

// Limits on reading a WinHttp response's body beyond its time-outs, which only
// bound silence: a trickle (fewer than stall.bytes in stall.seconds) and a body
// over maxBytes fail the read, with ERROR_WINHTTP_TIMEOUT or
// ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW as WinHttpLastError(). The stand-in
// applies both inside its exchange; on Windows they are checked between reads,
// and each wait for more of the body ends at the stall's deadline at the latest;
// a body shorter than its announced length fails there too.

#include <chrono>
#include <cstdint>

#include "platform/net/transfer.h"
#include "platform/net/winhttp_api.h"

namespace melvara::platform {

class WinHttpBodyLimits {
  public:
    // The stand-in's exchange caps every body at kMaxPageBytes, whatever maxBytes says.
    WinHttpBodyLimits(HINTERNET request, StallLimit stall, std::uint64_t maxBytes = kMaxPageBytes);
    WinHttpBodyLimits(const WinHttpBodyLimits&) = delete;
    WinHttpBodyLimits& operator=(const WinHttpBodyLimits&) = delete;

    // After the request's time-outs are set and before it is sent; false when
    // the request refused the limits.
    bool Apply();
    // Before each wait for more of the body; false (with the error set) once
    // the body has stalled, or at the first wait when the head announced a
    // body over maxBytes.
    bool BeforeWait();
    // After `count` more bytes of the body arrived; false (with the error set)
    // once a limit is passed.
    bool Took(std::uint64_t count);
    // When a wait reported no more bytes: false (with ERROR_WINHTTP_CONNECTION_ERROR
    // set) when fewer came than the head announced, for a connection that
    // closed early can look like the body's end.
    bool Ended();

  private:
    using Clock = std::chrono::steady_clock;

    HINTERNET request_;
    StallLimit stall_;
    std::uint64_t maxBytes_;
    bool bodyStarted_ = false;
    WinHttpDword receiveMs_ = 0;   // the request's own receive time-out; 0: none
    std::uint64_t bodyBytes_ = 0;  // taken so far
    // The stall window: since `windowStart_`, `windowBytes_` arrived.
    Clock::time_point windowStart_ = Clock::now();
    std::uint64_t windowBytes_ = 0;
};

}  // namespace melvara::platform
