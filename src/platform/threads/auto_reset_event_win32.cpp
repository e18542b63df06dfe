#include <windows.h>

#include "platform/threads/auto_reset_event.h"

namespace melvara::platform {

namespace {

DWORD WaitMilliseconds(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0)
        return 0;
    // INFINITE is reserved for "no limit".
    return timeout.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(timeout.count());
}

}  // namespace

// Unnamed, auto-reset, not signalled. Without an event every wait fails at once
// rather than blocking for ever.
AutoResetEvent::AutoResetEvent() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void AutoResetEvent::Set() {
    SetEvent(event_.get());
}

void AutoResetEvent::Reset() {
    ResetEvent(event_.get());
}

void AutoResetEvent::Wait() {
    WaitForSingleObject(event_.get(), INFINITE);
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(event_.get(), WaitMilliseconds(timeout)) == WAIT_OBJECT_0;
}

}  // namespace melvara::platform
