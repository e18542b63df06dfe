#include "platform/net/response_watch.h"

namespace melvara::platform {

ResponseWatch::ResponseWatch(StallLimit stall, std::chrono::milliseconds silence,
                             std::uint64_t maxBytes, Clock::time_point sent)
    : silence_(silence), maxBytes_(maxBytes), sent_(sent) {
    if (stall.seconds > 0 && stall.bytes > 0) {
        stallWindow_ = std::chrono::seconds(stall.seconds);
    }
}

TransferError ResponseWatch::Look(Clock::time_point now, const Sight& sight) {
    if (!sight.headArrived) {
        const auto waited = now - sent_;
        const bool silent = silence_.count() > 0 && waited >= silence_;
        return silent || (stallWindow_ && waited >= *stallWindow_) ? TransferError::TimedOut
                                                                   : TransferError::None;
    }
    if (!headSeen_) {
        headSeen_ = now;
    }
    // A body announced over the cap fails before any of it is waited for; each
    // look judges the head it sees, for a redirect's target has its own.
    if (sight.announcedLength && *sight.announcedLength > maxBytes_) {
        return TransferError::TooLarge;
    }
    return stallWindow_ && now - *headSeen_ >= *stallWindow_ ? TransferError::TimedOut
                                                             : TransferError::None;
}

}  // namespace melvara::platform
