#include "platform/gui/window_thread_queue_win32.h"

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace melvara::platform {

struct WindowThreadInbox {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    HWND window = nullptr;  // the mailbox's; posted to only while the gate is open

    // On the window's thread, once per announcing message.
    void RunOldest() {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex);
            if (tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
};

namespace {

// Announcing messages carry no pointer: one discarded with its window leaks
// nothing, and the inbox frees what it still holds.
constexpr UINT kRunTaskMessage = WM_APP + 1;
constexpr UINT kWakeMessage = WM_APP + 2;
constexpr wchar_t kMailboxClass[] = L"MelvaraWindowThreadMailbox";

LRESULT CALLBACK MailboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunTaskMessage) {
        // The mailbox destroys its window before it lets go of the inbox.
        if (auto* inbox =
                reinterpret_cast<WindowThreadInbox*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            inbox->RunOldest();
        }
        return 0;
    }
    if (message == kWakeMessage) {
        return 0;  // its arrival ended a wait: that was all
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Window classes belong to the process; registered once, kept for its life.
bool RegisterMailboxClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &MailboxProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kMailboxClass;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

class Win32WindowThreadQueue : public WindowThreadQueue {
  public:
    explicit Win32WindowThreadQueue(std::shared_ptr<WindowThreadInbox> inbox)
        : inbox_(std::move(inbox)) {}

    bool Post(std::function<void()> task) override {
        std::lock_guard lock(inbox_->mutex);
        if (inbox_->window == nullptr) {
            return false;
        }
        inbox_->tasks.push_back(std::move(task));
        if (!::PostMessageW(inbox_->window, kRunTaskMessage, 0, 0)) {
            inbox_->tasks.pop_back();  // the queue is full: nobody would run it
            return false;
        }
        return true;
    }

    void Wake() override {
        std::lock_guard lock(inbox_->mutex);
        if (inbox_->window != nullptr) {
            ::PostMessageW(inbox_->window, kWakeMessage, 0, 0);
        }
    }

  private:
    std::shared_ptr<WindowThreadInbox> inbox_;
};

}  // namespace

WindowThreadMailbox::WindowThreadMailbox() : inbox_(std::make_shared<WindowThreadInbox>()) {
    if (!RegisterMailboxClass()) {
        return;
    }
    window_.reset(::CreateWindowExW(0, kMailboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr));
    if (window_) {
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(inbox_.get()));
        std::lock_guard lock(inbox_->mutex);
        inbox_->window = window_.get();
    }
}

WindowThreadMailbox::~WindowThreadMailbox() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->window = nullptr;
    }
    window_.reset();
}

std::unique_ptr<WindowThreadQueue> WindowThreadMailbox::Queue() const {
    return std::make_unique<Win32WindowThreadQueue>(inbox_);
}

Win32WindowThreadGate::Win32WindowThreadGate()
    : gate_(std::make_unique<WindowThreadGate>(mailbox_.Queue())) {}

Win32WindowThreadGate::~Win32WindowThreadGate() {
    gate_->Close();
}

}  // namespace melvara::platform
