#pragma once

// Types into the window and switches focus between its edit boxes through the
// X server's test extension, as a user's keyboard and mouse would, and times
// each input from the moment it is sent until the widget it changed has been
// painted. One input at a time, at a typist's pace.

#include <QAbstractNativeEventFilter>
#include <QTimer>
#include <chrono>
#include <iosfwd>
#include <memory>
#include <vector>

#include "window_events.h"

class QLineEdit;
struct _XDisplay;

namespace melvara::platform {
class QtMainWindow;
}

namespace melvara::bench {

class TypingProbe : private QAbstractNativeEventFilter {
  public:
    TypingProbe(WindowEvents& events, platform::QtMainWindow& window);
    ~TypingProbe() override;
    TypingProbe(const TypingProbe&) = delete;
    TypingProbe& operator=(const TypingProbe&) = delete;

    // Starts sending inputs from the event loop; false without an X display.
    bool Start();
    // Sends no more; an input still unanswered counts as lost.
    void Stop();
    void Print(std::ostream& out) const;

  private:
    using Clock = std::chrono::steady_clock;
    enum class Input { Key, Focus };
    struct CloseDisplay {
        void operator()(_XDisplay* display) const;
    };

    void SendNext();
    void Observe(QObject* receiver, QEvent::Type type);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    WindowEvents& events_;
    platform::QtMainWindow& window_;
    std::unique_ptr<_XDisplay, CloseDisplay> display_;
    QTimer pace_;
    int sent_ = 0;
    bool waiting_ = false;
    Input input_ = Input::Focus;
    QLineEdit* target_ = nullptr;
    int expectedLength_ = 0;
    Clock::time_point sentAt_{};
    Clock::time_point arrivedAt_{};
    std::vector<double> keyMs_;
    std::vector<double> focusMs_;
    std::vector<double> arrivalToPaintMs_;
    int lost_ = 0;
};

}  // namespace melvara::bench
