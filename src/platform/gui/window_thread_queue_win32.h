#pragma once

// The Win32 side of WindowThreadGate. Tasks wait in an inbox; each one posted
// is announced by one message to a message-only window of the window's
// thread, whose procedure then runs the oldest. Every loop that dispatches
// that thread's messages serves them: the main loop, a message box's modal
// loop and the pumps that run while a job waits.

#include <windows.h>

#include <memory>

#include "platform/gui/gui_window_owners_win32.h"
#include "platform/gui/gui_window_thread_gate.h"

namespace melvara::platform {

struct WindowThreadInbox;

// The receiving end; lives on the window's thread.
class WindowThreadMailbox {
  public:
    // On the window's thread. Without a window (the system refused one) every
    // Post() of its queues fails.
    WindowThreadMailbox();
    // On the window's thread, after the gate that uses its queue is closed:
    // tasks still waiting are destroyed unrun, here or with the last queue.
    ~WindowThreadMailbox();
    WindowThreadMailbox(const WindowThreadMailbox&) = delete;
    WindowThreadMailbox& operator=(const WindowThreadMailbox&) = delete;

    // The sending end, for the gate.
    std::unique_ptr<WindowThreadQueue> Queue() const;

  private:
    std::shared_ptr<WindowThreadInbox> inbox_;
    UniqueWindow window_;
};

// A gate on the calling thread together with the mailbox it posts to; closed
// before the mailbox goes.
class Win32WindowThreadGate {
  public:
    Win32WindowThreadGate();
    ~Win32WindowThreadGate();
    Win32WindowThreadGate(const Win32WindowThreadGate&) = delete;
    Win32WindowThreadGate& operator=(const Win32WindowThreadGate&) = delete;

    WindowThreadGate& Gate() { return *gate_; }
    const WindowThreadGate& Gate() const { return *gate_; }

  private:
    WindowThreadMailbox mailbox_;
    std::unique_ptr<WindowThreadGate> gate_;
};

}  // namespace melvara::platform
