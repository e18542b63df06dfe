#include "platform/net/response_watch.h"

namespace melvara::platform {

ResponseWatch::ResponseWatch(StallLimit stall, std::chrono::milliseconds silence,
                             std::uint64_t maxBytes, Clock::time_point sent)
    : stall_(stall), silence_(silence), maxBytes_(maxBytes), sent_(sent) {}

TransferError ResponseWatch::Look(Clock::time_point now, const Sight& sight) {
    const bool stallLimited = stall_.seconds > 0 && stall_.bytes > 0;
    const std::chrono::seconds stallWindow(stallLimited ? stall_.seconds : 0);
    const bool silenceLimited = silence_.count() > 0;
    if (!sight.headArrived) {
        const auto waited = now - sent_;
        return (silenceLimited && waited >= silence_) || (stallLimited && waited >= stallWindow)
                   ? TransferError::TimedOut
                   : TransferError::None;
    }
    if (!headSeen_) {
        headSeen_ = true;
        lastArrival_ = now;
        windowStart_ = now;
        // A body announced over the cap fails before any of it is waited for.
        if (sight.announcedLength && *sight.announcedLength > maxBytes_) {
            return TransferError::TooLarge;
        }
    }
    if (sight.bodyBytes && *sight.bodyBytes > bodyBytes_) {
        bodyBytes_ = *sight.bodyBytes;
        lastArrival_ = now;
    }
    if (bodyBytes_ > maxBytes_) {
        return TransferError::TooLarge;
    }
    if (silenceLimited && sight.bodyBytes && now - lastArrival_ >= silence_) {
        return TransferError::TimedOut;
    }
    if (!stallLimited) {
        return TransferError::None;
    }
    if (bodyBytes_ - windowStartBytes_ >= static_cast<std::uint64_t>(stall_.bytes)) {
        windowStart_ = now;
        windowStartBytes_ = bodyBytes_;
        return TransferError::None;
    }
    return now - windowStart_ >= stallWindow ? TransferError::TimedOut : TransferError::None;
}

}  // namespace melvara::platform
