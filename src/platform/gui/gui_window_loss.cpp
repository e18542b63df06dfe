#include "platform/gui/gui_window_loss.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace melvara::platform {

WindowLossWatch::WindowLossWatch(QWidget& window, std::function<void()> onLost)
    : window_(&window), onLost_(std::move(onLost)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowLossWatch::~WindowLossWatch() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

bool WindowLossWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Other display servers (and the offscreen one) send no such events.
    if (eventType != "xcb_generic_event_t" || window_.isNull()) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) {
        return false;
    }
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId ours = window_->internalWinId();
    if (ours == 0 || destroyed->window != ours) {
        return false;
    }
    // Not from inside the toolkit's event dispatch: it goes on using the window.
    // The call holds its own copy: this watch may be gone before it runs.
    QMetaObject::invokeMethod(
        window_.data(), [onLost = onLost_] { onLost(); }, Qt::QueuedConnection);
    return false;
}

}  // namespace melvara::platform
