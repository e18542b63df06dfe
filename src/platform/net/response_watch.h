#pragma once

// Judging a response that the system receives out of the caller's sight (the
// system's request object reads a whole body itself), from what each look at
// it sees: whether its head has come, and what length the head announced.
// A head must come within the silence limit and within a stall's window (a
// head is far smaller than a stall's bytes); a body announced over the cap
// fails at once. The body's bytes cannot be counted as they arrive (reading
// them then races the object's own reading under wine), so the body must be
// whole within a stall's window after the head: that fails closed a trickle
// and a silence, and bounds how far an unannounced body can grow.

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
    };

    // `silence` 0 or less: no such limit; a stall's seconds or bytes 0 or
    // less: none.
    ResponseWatch(StallLimit stall, std::chrono::milliseconds silence, std::uint64_t maxBytes,
                  Clock::time_point sent);

    // None while the response may go on; TooLarge or TimedOut once it may not.
    TransferError Look(Clock::time_point now, const Sight& sight);

  private:
    std::optional<std::chrono::seconds> stallWindow_;
    std::chrono::milliseconds silence_;
    std::uint64_t maxBytes_;
    Clock::time_point sent_;
    std::optional<Clock::time_point> headSeen_;
};

}  // namespace melvara::platform
