#include <windows.h>

#include <chrono>
#include <cstdint>

#include "platform/gui/gui_message_loop_win32.h"
#include "platform/gui/gui_message_pump.h"
#include "platform/process/message_pump.h"

// Window messages belong to the thread that made the window, and each thread
// takes only its own: on the window's thread this serves the window and every
// request of the other threads; on any other thread it handles that thread's
// own messages (none, unless it made windows), as the system's own pump does.
//
// Requests of other threads arrive as posted messages, and the system hands out
// posted messages before input and before painting. While workers keep
// requesting, the queue never runs dry of them, so after every message the
// loops let waiting input through, and painting and timers at a steady pace: a
// paint per request would take the window's thread from the requests the jobs
// wait for.

namespace melvara::platform {

namespace {

using Clock = std::chrono::steady_clock;

// At most one forced paint per frame of a 60 Hz screen; when the queue runs
// dry the system paints on its own anyway.
constexpr auto kPaintInterval = std::chrono::milliseconds(16);

// A message posted this long after a pump started arrived meanwhile.
constexpr LONG kLateMessageMilliseconds = 100;

constexpr int kMaxTimerTicksPerTurn = 16;

// Marks a pump's end in the thread's queue (see ProcessGuiMessages).
constexpr UINT kPumpMarkMessage = WM_APP + 3;

// Per thread, like the queue it describes.
thread_local Clock::time_point lastForcedPaint{};
thread_local std::uint64_t nextPumpMark = 1;
thread_local std::uint64_t lastPumpMarkSeen = 0;

bool IsDialog(HWND window) {
    // Dialogs made from a template are of the system's dialog class.
    return ::GetClassLongPtrW(window, GCW_ATOM) == reinterpret_cast<ULONG_PTR>(WC_DIALOG);
}

void Deliver(MSG& message) {
    if (message.hwnd != nullptr) {
        const HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
        if (root != nullptr && IsDialog(root) && ::IsDialogMessageW(root, &message)) {
            return;
        }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

// Handles what the filter selects until none is left; false when it met a
// quit, which it leaves in place for the main loop.
bool DeliverAll(UINT filter, UINT first = 0, UINT last = 0) {
    MSG message;
    // A timer due again by the time its tick ends must not keep this going.
    int timerTicks = 0;
    while (::PeekMessageW(&message, nullptr, first, last, PM_REMOVE | filter)) {
        if (message.message == WM_TIMER && ++timerTicks > kMaxTimerTicksPerTurn) {
            Deliver(message);
            return true;
        }
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        Deliver(message);
    }
    return true;
}

void GiveInputAndPaintATurn() {
    if (!DeliverAll(PM_QS_INPUT)) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastForcedPaint >= kPaintInterval) {
        lastForcedPaint = now;
        // Timers come last of all, so they wait for the same turn.
        if (DeliverAll(PM_QS_PAINT)) {
            DeliverAll(0, WM_TIMER, WM_TIMER);
        }
    }
}

}  // namespace

void DispatchGuiMessage(MSG& message) {
    Deliver(message);
    GiveInputAndPaintATurn();
}

int RunGuiMessageLoop() {
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got == -1) {
            return -1;
        }
        DispatchGuiMessage(message);
    }
}

void ProcessGuiMessages() {
    // Handles what is pending now, not what arrives meanwhile: workers whose
    // requests are served post the next ones at once, and a pump that took
    // those too would never return. A mark posted behind the pending messages
    // says where to stop; a nested pump that meets an outer pump's mark goes on
    // to its own, which also ends the outer one. A modal loop run from here (a
    // message box) may take the mark away: then messages posted well after
    // the start end the pump instead.
    const std::uint64_t mark = nextPumpMark++;
    const DWORD start = ::GetTickCount();
    if (!::PostThreadMessageW(::GetCurrentThreadId(), kPumpMarkMessage, 0,
                              static_cast<LPARAM>(mark))) {
        // A full queue: handle what is there once, then leave.
        DeliverAll(0);
        return;
    }
    MSG message;
    while (lastPumpMarkSeen < mark && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Meant for the main loop: put it back for it and stop here.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (message.hwnd == nullptr && message.message == kPumpMarkMessage) {
            lastPumpMarkSeen = static_cast<std::uint64_t>(message.lParam);
            continue;
        }
        DispatchGuiMessage(message);
        if (static_cast<LONG>(message.time - start) > kLateMessageMilliseconds) {
            break;
        }
    }
    // Input and painting come after posted messages: their turn now.
    if (DeliverAll(PM_QS_INPUT) && DeliverAll(PM_QS_PAINT)) {
        DeliverAll(0, WM_TIMER, WM_TIMER);
        lastForcedPaint = Clock::now();
    }
}

void WaitForGuiMessages() {
    // A pending quit is no queued message that a wait would notice: look first.
    MSG message;
    if (!::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        // Returns at once when a message is waiting, seen before or not.
        ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    ProcessGuiMessages();
}

void InstallGuiMessagePump() {
    InstallMessagePump(&ProcessGuiMessages);
}

}  // namespace melvara::platform
