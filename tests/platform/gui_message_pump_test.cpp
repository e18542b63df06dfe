/*
 * Checks ProcessPendingMessages once the GUI pump is installed. Called on the window thread, it
 * runs that thread's queued Qt events. Called from another thread, it runs neither that thread's
 * events nor the ones queued for the window thread.
 */
#include "platform/gui/gui_message_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <thread>

#include "platform/process/message_pump.h"

namespace melvara::platform {
namespace {

TEST(GuiMessagePump, ProcessesTheWindowThreadsEventsThereOnly) {
    InstallGuiMessagePump();

    QObject onWindowThread;
    bool ran = false;
    QMetaObject::invokeMethod(
        &onWindowThread, [&] { ran = true; }, Qt::QueuedConnection);
    // Runs the queued lambda synchronously, so ran is already set when checked.
    ProcessPendingMessages();
    EXPECT_TRUE(ran);

    // On another thread the pump must not run that thread's events (nor touch
    // the window thread's queue).
    bool ranElsewhere = false;
    bool ranHere = false;
    std::thread other([&] {
        QObject onOtherThread;
        QMetaObject::invokeMethod(
            &onOtherThread, [&] { ranElsewhere = true; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &onWindowThread, [&] { ranHere = true; }, Qt::QueuedConnection);
        ProcessPendingMessages();
    });
    other.join();
    EXPECT_FALSE(ranElsewhere);
    EXPECT_FALSE(ranHere);
    ProcessPendingMessages();
    // The event posted from the other thread stayed queued for the window thread and runs at its
    // next pump.
    EXPECT_TRUE(ranHere);
}

}  // namespace
}  // namespace melvara::platform
