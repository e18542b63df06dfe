#include "window_events.h"

#include <QEventLoop>
#include <QWidget>
#include <QWindow>

namespace melvara::bench {

void WindowEvents::WaitExposed(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        return;
    }
    QEventLoop loop;
    SetObserver([&](QObject* receiver, QEvent::Type type) {
        if (receiver == handle && type == QEvent::Expose && handle->isExposed()) {
            loop.quit();
        }
    });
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
