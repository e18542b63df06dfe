/*
 * Runs pending Qt events as the program's message pump; both calls return at once off the
 * application's thread or before an application exists.
 */
#include "platform/gui/gui_message_pump.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/process/message_pump.h"

namespace melvara::platform {

void ProcessGuiMessages() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread()) {
        return;
    }
    QCoreApplication::processEvents();
}

void WaitForGuiMessages() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread()) {
        return;
    }
    // Blocks until an event arrives, then handles what is there.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void InstallGuiMessagePump() {
    InstallMessagePump(&ProcessGuiMessages);
}

}  // namespace melvara::platform
