/*
 * Runs the event loop until a widget's window is exposed and active. It also passes the receiver
 * and type of every delivered event to a single observer, after Qt has handled the event.
 */
#include "window_events.h"

#include <QEventLoop>
#include <QWidget>
#include <QWindow>

namespace melvara::bench {

void WindowEvents::WaitShownAndActive(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
        return;
    }
    const auto ready = [&] { return handle->isExposed() && window.isActiveWindow(); };
    if (ready()) {
        return;
    }
    QEventLoop loop;
    // This replaces any observer already set and is cleared after the wait, so an observer
    // installed before this call does not survive it.
    SetObserver([&](QObject*, QEvent::Type type) {
        if ((type == QEvent::Expose || type == QEvent::WindowActivate) && ready()) {
            loop.quit();
        }
    });
    window.activateWindow();
    loop.exec();
    SetObserver({});
}

bool WindowEvents::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool handled = QApplication::notify(receiver, event);
    if (observer_) {
        observer_(receiver, type);
    }
    return handled;
}

}  // namespace melvara::bench
