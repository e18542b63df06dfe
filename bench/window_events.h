#pragma once

// The benchmark's application object: lets the benchmark see each event after
// the window has handled it (a paint that has been drawn, an exposure), so it
// can wait for what the user would see instead of polling for it.

#include <QApplication>
#include <QEvent>
#include <functional>

class QWidget;

namespace melvara::bench {

class WindowEvents : public QApplication {
  public:
    using Observer = std::function<void(QObject* receiver, QEvent::Type type)>;

    WindowEvents(int& argc, char** argv) : QApplication(argc, argv) {}

    // Called after every event has been delivered; one observer at a time.
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    // Runs the event loop until the window is on the screen and active, as
    // it is for a user who is about to click one of its buttons.
    void WaitShownAndActive(QWidget& window);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    Observer observer_;
};

}  // namespace melvara::bench
