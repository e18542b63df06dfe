#pragma once

// Running code on the window's thread, synchronously, from any thread.
//
// Widgets may only be touched on the thread that owns them, yet worker threads
// read and write the window's controls and need the answer before they go on.
// A WindowThreadGate lives with the window; WindowThreadCaller handles, copied
// freely to other threads, hand a task to the window's thread and wait until it
// has run. Once the gate is closed (window destroyed, or the application's
// event loop has ended) every waiting and every later request returns at once
// without running its task, so no thread is left blocked on a window that will
// never answer and no task touches a destroyed widget.
//
// The gate itself knows no toolkit: each backend gives it a WindowThreadQueue
// that hands tasks to its event loop (gui_qt_thread_queue.h for Qt).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace melvara::platform {

// How a toolkit reaches the window's thread from any other thread.
class WindowThreadQueue {
  public:
    virtual ~WindowThreadQueue() = default;
    // Any thread. Queues task to run once on the window's thread from its
    // event loop; false when it cannot be queued. A queued task may be
    // destroyed without running (the window went), on any thread.
    virtual bool Post(std::function<void()> task) = 0;
    // Any thread. Ends the window thread's wait for events, if it waits.
    virtual void Wake() = 0;
};

struct WindowThreadState;

class WindowThreadCaller {
  public:
    // A caller that belongs to no gate: behaves like one whose gate is closed.
    WindowThreadCaller() = default;

    // Runs task on the window's thread and returns once it has run: a direct
    // call on the window's thread, otherwise a request that the window's thread
    // serves from its event loop while this thread waits. Returns false, without
    // running the task, when the gate is closed or closes while waiting.
    bool Run(const std::function<void()>& task) const;

    // Run() for a task with a result: the result, or nothing when it did not run.
    template <class F>
    auto Call(F&& f) const -> std::optional<std::invoke_result_t<F&>> {
        std::optional<std::invoke_result_t<F&>> result;
        Run([&] { result.emplace(f()); });
        return result;
    }

    // Wakes the window's thread if it is waiting for events, so that it looks
    // again at whatever it waits for; runs nothing there and does not wait.
    // Nothing happens once the gate is closed.
    void Wake() const;

    bool IsOpen() const;
    bool OnWindowThread() const;

  private:
    friend class WindowThreadGate;
    explicit WindowThreadCaller(std::shared_ptr<WindowThreadState> state);

    std::shared_ptr<WindowThreadState> state_;
};

class WindowThreadGate {
  public:
    // Made on the window's thread, which the queue must serve. The backend
    // closes the gate before its window goes (and when its loop ends for good).
    explicit WindowThreadGate(std::unique_ptr<WindowThreadQueue> queue);
    ~WindowThreadGate();
    WindowThreadGate(const WindowThreadGate&) = delete;
    WindowThreadGate& operator=(const WindowThreadGate&) = delete;

    WindowThreadCaller Caller() const;

    // Refuses every later request and releases every waiting one. Idempotent.
    void Close();
    // Close() as a callback that may outlive the gate (then it does nothing),
    // for backends that learn of their window's end from the toolkit.
    std::function<void()> Closer() const;

    // Requests posted and not yet served or released.
    std::size_t PendingRequests() const;

  private:
    std::shared_ptr<WindowThreadState> state_;
};

}  // namespace melvara::platform
