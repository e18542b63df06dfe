/*
 * Implements the Win32 test helpers. PumpUntil sleeps on the thread's message queue and runs
 * ProcessGuiMessages until a condition holds or kHang has passed. MessageBoxAnswerer installs a
 * CBT hook on this thread and reaches itself through a thread-local pointer. On each activation of
 * a dialog-class window that has a static text control and is not the watched window, it stores
 * the box and starts a thread timer. That timer fires inside the box's own modal loop, records the
 * box and posts the button press.
 */
#include "gui_win32_test_support.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/gui/gui_message_pump.h"

namespace melvara::platform::test {

namespace {

// The answerer of this thread; hooks are given no context of their own.
thread_local MessageBoxAnswerer* activeAnswerer = nullptr;

std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

bool IsDialogClass(HWND window) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    // #32770 is the system dialog class, which message boxes use.
    return std::wstring(name) == L"#32770";
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        ProcessGuiMessages();
    }
    return true;
}

MessageBoxAnswerer::MessageBoxAnswerer(int answer, HWND other) : answer_(answer), other_(other) {
    // Set before the hook is installed so OnCbt, which gets no context argument, finds this
    // answerer; only one answerer per thread can be active.
    activeAnswerer = this;
    hook_ =
        ::SetWindowsHookExW(WH_CBT, &MessageBoxAnswerer::OnCbt, nullptr, ::GetCurrentThreadId());
    EXPECT_NE(hook_, nullptr);
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    if (hook_ != nullptr) {
        ::UnhookWindowsHookEx(hook_);
    }
    activeAnswerer = nullptr;
}

LRESULT CALLBACK MessageBoxAnswerer::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxAnswerer* self = activeAnswerer;
    if (code == HCBT_ACTIVATE && self != nullptr) {
        const auto box = reinterpret_cast<HWND>(wParam);
        // The message box's text is its static control 0xFFFF.
        const HWND text = ::GetDlgItem(box, 0xFFFF);
        if (IsDialogClass(box) && text != nullptr && box != self->other_) {
            // The box may fill in its text after it is activated: look once
            // its own loop runs, from a timer of this thread.
            self->box_ = box;
            ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &MessageBoxAnswerer::OnTimer);
        }
    }
    // Every event is passed on, so the hook only observes and never blocks an activation.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK MessageBoxAnswerer::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    MessageBoxAnswerer* self = activeAnswerer;
    if (self == nullptr || self->box_ == nullptr || !::IsWindow(self->box_)) {
        return;
    }
    // Cleared so a stray timer with no new activation returns early instead of counting the same
    // box twice.
    const HWND box = std::exchange(self->box_, nullptr);
    ++self->boxes_;
    // The box's window text fills title and its static control fills text; with no other window
    // given, it counts as enabled.
    self->last_ =
        SeenBox{TextOf(box), TextOf(::GetDlgItem(box, 0xFFFF)), ::GetWindow(box, GW_OWNER),
                self->other_ == nullptr || ::IsWindowEnabled(self->other_)};
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(self->answer_, BN_CLICKED), 0);
}

}  // namespace melvara::platform::test
