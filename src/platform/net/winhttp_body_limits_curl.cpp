#include "platform/net/winhttp_body_limits.h"

namespace melvara::platform {

// The stand-in performs the whole exchange when the request is sent and
// applies both limits there; its reads then only hand over what arrived.

WinHttpBodyLimits::WinHttpBodyLimits(HINTERNET request, StallLimit stall, std::uint64_t maxBytes)
    : request_(request), stall_(stall), maxBytes_(maxBytes) {}

bool WinHttpBodyLimits::Apply() {
    return WinHttpSetStallLimit(request_, static_cast<int>(stall_.bytes),
                                static_cast<int>(stall_.seconds));
}

bool WinHttpBodyLimits::BeforeWait() {
    return true;
}

bool WinHttpBodyLimits::Took(std::uint64_t count) {
    bodyBytes_ += count;
    return true;
}

bool WinHttpBodyLimits::Ended() {
    return true;
}

}  // namespace melvara::platform
