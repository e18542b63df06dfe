#pragma once

// The Qt side of WindowThreadGate: tasks go to the window's thread as queued
// calls on a context object that lives there.

#include <QPointer>

#include "platform/gui/gui_window_thread_gate.h"

class QObject;

namespace melvara::platform {

class QtWindowThreadQueue : public WindowThreadQueue {
  public:
    // context lives on the window's thread.
    explicit QtWindowThreadQueue(QObject* context);

    bool Post(std::function<void()> task) override;
    void Wake() override;

  private:
    QObject* context_;  // the gate stops posting before it goes
};

// A gate on context's thread that closes itself when context is destroyed or
// the application is about to quit, whichever comes first.
class QtWindowThreadGate : public WindowThreadGate {
  public:
    // On context's thread.
    explicit QtWindowThreadGate(QObject* context);
};

}  // namespace melvara::platform
