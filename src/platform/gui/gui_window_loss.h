#pragma once

// Noticing that the display server destroyed a window under the program, as
// another client may do: the toolkit keeps the widget and would go on without
// anything on screen. The callback runs from the window's event loop.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace melvara::platform {

class WindowLossWatch : public QAbstractNativeEventFilter {
  public:
    // On the window's thread, with an application object.
    WindowLossWatch(QWidget& window, std::function<void()> onLost);
    ~WindowLossWatch() override;
    WindowLossWatch(const WindowLossWatch&) = delete;
    WindowLossWatch& operator=(const WindowLossWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    QPointer<QWidget> window_;
    std::function<void()> onLost_;
};

}  // namespace melvara::platform
