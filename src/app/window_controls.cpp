/*
 * Lets any thread use the main window's controls. Each method first checks for a target, then
 * sends one lambda through the target's WindowThreadCaller: Call where a result comes back, whose
 * empty optional falls back to "", 0, -1 or false, and Run otherwise. GBK text is converted to or
 * from UTF-16 on the calling thread, outside the lambda. A process-wide slot guarded by one mutex
 * holds the current controls; SetCurrent fills it, Withdraw empties it, and Current hands out
 * copies that share the slot's Target, so a copy taken earlier keeps its target after the slot
 * changes.
 */
#include "app/window_controls.h"

#include <memory>
#include <mutex>

#include "platform/text/codepage.h"

namespace melvara::app {

namespace {

// Guards the slot for Current, SetCurrent and Withdraw, so a copy is never taken while the slot is
// half assigned.
std::mutex currentMutex;
// Never destroyed: detached workers may still ask for the window while the
// process exits, after static destruction has begun.
WindowControls& CurrentSlot() {
    // Released from its unique_ptr and never deleted, so the reference stays valid through static
    // destruction; it starts as a default WindowControls that reaches no window.
    static WindowControls& current = *std::make_unique<WindowControls>().release();
    return current;
}

}  // namespace

WindowControls::WindowControls(platform::WindowThreadCaller caller,
                               platform::MainWindowControls& window)
    : target_(std::make_shared<const Target>(Target{std::move(caller), &window})) {}

WindowControls WindowControls::Current() {
    std::lock_guard lock(currentMutex);
    return CurrentSlot();
}

void WindowControls::SetCurrent(const WindowControls& controls) {
    std::lock_guard lock(currentMutex);
    CurrentSlot() = controls;
}

void WindowControls::Withdraw(const WindowControls& controls) {
    std::lock_guard lock(currentMutex);
    // Compares Target identity, not the window: copies of the same controls share one Target, but
    // controls built anew for the same window get their own, so withdrawing older controls cannot
    // clear newer ones set since.
    if (CurrentSlot().target_ == controls.target_) {
        CurrentSlot() = WindowControls();
    }
}

Text WindowControls::EditText(EditRole role) const {
    return platform::Utf16ToGbk(EditUnicode(role));
}

void WindowControls::SetEditText(EditRole role, const Text& text) const {
    SetEditUnicode(role, platform::GbkToUtf16(text));
}

std::u16string WindowControls::EditUnicode(EditRole role) const {
    if (!target_) {
        return {};
    }
    // Only the raw pointer goes into the lambda; it runs on the window's thread, and by the
    // constructor's rule the gate closes before that window goes.
    platform::MainWindowControls* window = target_->window;
    return target_->caller.Call([window, role] { return window->EditText(role); })
        .value_or(std::u16string());
}

void WindowControls::SetEditUnicode(EditRole role, std::u16string_view text) const {
    if (!target_) {
        return;
    }
    platform::MainWindowControls* window = target_->window;
    target_->caller.Run([window, role, text] { window->SetEditText(role, text); });
}

void WindowControls::ClearRows() const {
    if (!target_) {
        return;
    }
    platform::MainWindowControls* window = target_->window;
    target_->caller.Run([window] { window->ClearRows(); });
}

int WindowControls::AppendRow() const {
    if (!target_) {
        return -1;
    }
    platform::MainWindowControls* window = target_->window;
    return target_->caller.Call([window] { return window->AppendRow(); }).value_or(-1);
}

int WindowControls::RowCount() const {
    if (!target_) {
        return 0;
    }
    platform::MainWindowControls* window = target_->window;
    return target_->caller.Call([window] { return window->RowCount(); }).value_or(0);
}

Text WindowControls::CellText(int row, int column) const {
    if (!target_) {
        return {};
    }
    platform::MainWindowControls* window = target_->window;
    const auto text =
        target_->caller.Call([window, row, column] { return window->CellText(row, column); });
    return text ? platform::Utf16ToGbk(*text) : Text();
}

void WindowControls::SetCellText(int row, int column, const Text& text) const {
    if (!target_) {
        return;
    }
    platform::MainWindowControls* window = target_->window;
    const std::u16string value = platform::GbkToUtf16(text);
    // value is captured by reference, which holds because Run has the caller wait until the
    // window's thread has served the request.
    target_->caller.Run([window, row, column, &value] { window->SetCellText(row, column, value); });
}

void WindowControls::ShowNotice(std::string_view title, std::string_view text) const {
    if (!target_) {
        return;
    }
    platform::MainWindowControls* window = target_->window;
    const std::u16string wideTitle = platform::GbkToUtf16(title);
    const std::u16string wideText = platform::GbkToUtf16(text);
    // The captured references to the two converted strings stay valid for the same reason: the
    // call returns only once the notice is answered.
    target_->caller.Run([&] { window->ShowNotice(wideTitle, wideText); });
}

bool WindowControls::Showing() const {
    if (!target_) {
        return false;
    }
    platform::MainWindowControls* window = target_->window;
    return target_->caller.Call([window] { return window->IsShowing(); }).value_or(false);
}

}  // namespace melvara::app
