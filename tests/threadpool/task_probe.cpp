/*
 * Implements the process-wide TaskProbe and the WorkerSpawner that the pool tests use. Tasks
 * report through one mutex and one condition variable. Start counts a task as active; a blocking
 * task is also counted as started and is parked until OpenGate. Finish records the task and wakes
 * waiters, and every wait gives up after ten seconds. WorkerSpawner gives the pool a starter that
 * runs each worker on a std::thread, and a per-start script can fail a start or hold it behind a
 * shared latch.
 */
#include "task_probe.h"

#include <string>

namespace melvara::threadpool::testing {

namespace {
constexpr auto kPatience = std::chrono::seconds(10);
}

// A function-local static, so plain task functions, which receive no context, all reach the same
// probe.
TaskProbe& TaskProbe::Get() {
    static TaskProbe probe;
    return probe;
}

// active_ is left unchanged, so tasks from an earlier case still inside their routines keep
// WaitQuiet waiting.
void TaskProbe::Reset() {
    std::lock_guard lock(mutex_);
    gateOpen_ = false;
    started_ = 0;
    finished_.clear();
}

void TaskProbe::OpenGate() {
    {
        std::lock_guard lock(mutex_);
        // The gate stays open until Reset, so later blocking tasks pass straight through.
        gateOpen_ = true;
    }
    changed_.notify_all();
}

template <typename Condition>
bool TaskProbe::WaitUntil(Condition condition) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns the predicate's final value, so a timeout yields false
    // instead of hanging.
    return changed_.wait_for(lock, kPatience, condition);
}

bool TaskProbe::WaitStarted(int count) {
    return WaitUntil([&] { return started_ >= count; });
}

bool TaskProbe::WaitFinished(int count) {
    return WaitUntil([&] { return static_cast<int>(finished_.size()) >= count; });
}

bool TaskProbe::WaitQuiet() {
    return WaitUntil([&] { return active_ == 0; });
}

int TaskProbe::started() {
    std::lock_guard lock(mutex_);
    return started_;
}

std::vector<Task> TaskProbe::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

void TaskProbe::Start(Task, bool blocks) {
    std::unique_lock lock(mutex_);
    // active_ rises before any blocking, so WaitQuiet also waits for tasks parked at the gate.
    // Waiters are notified before parking, so WaitStarted sees the new count.
    ++active_;
    if (blocks) {
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return gateOpen_; });
    }
}

void TaskProbe::Finish(Task task) {
    {
        std::lock_guard lock(mutex_);
        finished_.push_back(task);
        --active_;
    }
    changed_.notify_all();
}

void BlockingTask(std::int32_t value, std::int32_t key) {
    TaskProbe::Get().Start({value, key}, true);
    TaskProbe::Get().Finish({value, key});
}

void RecordingTask(std::int32_t value, std::int32_t key) {
    TaskProbe::Get().Start({value, key}, false);
    TaskProbe::Get().Finish({value, key});
}

// Polls every 200 microseconds for conditions the probe never signals, such as the pool's state.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

WorkerSpawner::~WorkerSpawner() {
    // The order matters: opening the gate lets blocked tasks finish, and releasing the latch lets
    // held threads run. Only after both can every join return.
    TaskProbe::Get().OpenGate();
    ReleaseHeld();
    JoinAll();
}

ThreadPool::ThreadStarter WorkerSpawner::Starter() {
    return [this](std::size_t stackSize, platform::ThreadRoutine routine, void* argument) {
        return Start(stackSize, routine, argument);
    };
}

void WorkerSpawner::Script(std::string script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

bool WorkerSpawner::Start(std::size_t stackSize, platform::ThreadRoutine routine, void* argument) {
    std::lock_guard lock(mutex_);
    // The script index is the count of starts so far, failed ones included, because each stack
    // size is recorded first; with script "SH" the first worker runs and the second is held.
    const std::size_t index = stackSizes_.size();
    stackSizes_.push_back(stackSize);
    const char step = index < script_.size() ? script_[index] : 'S';
    if (step == 'F') {
        return false;
    }
    if (step == 'H') {
        // After the latch opens, the held thread runs the pool's routine and then counts itself in
        // heldFinished_.
        threads_.emplace_back([this, held = held_, routine, argument] {
            held->Wait();
            routine(argument);
            ++heldFinished_;
        });
    } else {
        threads_.emplace_back(routine, argument);
    }
    return true;
}

void WorkerSpawner::ReleaseHeld() {
    std::lock_guard lock(mutex_);
    held_->CountDown();
}

void WorkerSpawner::JoinAll() {
    // The threads are moved out under the lock and joined outside it, so Start and the other
    // locked calls are not blocked while the joins take place.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

int WorkerSpawner::starts() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(stackSizes_.size());
}

std::vector<std::size_t> WorkerSpawner::stackSizes() {
    std::lock_guard lock(mutex_);
    return stackSizes_;
}

}  // namespace melvara::threadpool::testing
