#pragma once

// Judging a response that the system receives out of the caller's sight (the
// system's request object reads a whole body itself), from what each look at
// it sees. The same limits as a transfer that reads its own body: a head must
// come within the silence limit (and within a stall's window, for a head is far
// smaller than a stall's bytes); a body announced or grown over the cap is too
// large; a body fails as timed out when nothing new arrives within the silence
// limit, or fewer than stall.bytes arrive in stall.seconds. Bytes the look
// cannot count leave silence to the system's own receive time-out and are
// taken as none arrived for the stall: such a body fails closed, at the end of
// the stall's window.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/net/transfer.h"

namespace melvara::platform {

class ResponseWatch {
  public:
    using Clock = std::chrono::steady_clock;

    struct Sight {
        bool headArrived = false;
        // The length the head announced for a body that will follow.
        std::optional<std::uint64_t> announcedLength;
        // Body bytes arrived so far; none when they cannot be counted.
        std::optional<std::uint64_t> bodyBytes;
    };

    // `silence` 0 or less: no such limit; a stall's seconds 0 or less: none.
    ResponseWatch(StallLimit stall, std::chrono::milliseconds silence, std::uint64_t maxBytes,
                  Clock::time_point sent);

    // None while the response may go on; TooLarge or TimedOut once it may not.
    TransferError Look(Clock::time_point now, const Sight& sight);

  private:
    StallLimit stall_;
    std::chrono::milliseconds silence_;
    std::uint64_t maxBytes_;
    Clock::time_point sent_;
    bool headSeen_ = false;
    std::uint64_t bodyBytes_ = 0;
    Clock::time_point lastArrival_;  // of the head or the body's latest bytes
    // The stall window: it opens with the body, and restarts each time
    // stall.bytes have arrived in it.
    Clock::time_point windowStart_;
    std::uint64_t windowStartBytes_ = 0;
};

}  // namespace melvara::platform
