#include "platform/gui/gui_qt_thread_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <memory>
#include <utility>

namespace melvara::platform {

QtWindowThreadQueue::QtWindowThreadQueue(QObject* context) : context_(context) {}

bool QtWindowThreadQueue::Post(std::function<void()> task) {
    // A call still queued when context goes is discarded with its task.
    return QMetaObject::invokeMethod(
        context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtWindowThreadQueue::Wake() {
    if (QAbstractEventDispatcher* dispatcher =
            QAbstractEventDispatcher::instance(context_->thread())) {
        dispatcher->wakeUp();
    }
}

QtWindowThreadGate::QtWindowThreadGate(QObject* context)
    : WindowThreadGate(std::make_unique<QtWindowThreadQueue>(context)) {
    Q_ASSERT(context != nullptr && context->thread() == QThread::currentThread());
    const std::function<void()> close = Closer();
    // A context destroyed without Close() still releases every waiter; its
    // discarded requests never run.
    QObject::connect(context, &QObject::destroyed, close);
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, context, close);
    }
}

}  // namespace melvara::platform
