#include "app/download_pool.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "app/download_plan.h"
#include "platform/files/temporary_file_registry.h"
#include "platform/process/exit_routines.h"
#include "threadpool/thread_pool.h"

namespace melvara::app {
namespace {

// How long the exit routine lets songs that are being put in place right now
// finish, so that the process still ends promptly when a disk stalls.
constexpr auto kWriteGrace = std::chrono::milliseconds(1500);

struct DownloadPoolOwner {
    std::unique_ptr<threadpool::ThreadPool> pool;
    std::atomic<bool> released{false};
    std::atomic<int> writesInProgress{0};
    std::atomic<int> tasksInFlight{0};

    std::mutex mutex;  // guards the two below
    std::shared_ptr<platform::TemporaryFileRegistry> temporaries =
        std::make_shared<platform::TemporaryFileRegistry>();
    std::shared_ptr<DownloadPlan> job;
    std::int32_t jobKey = 0;
};

// Deliberately never destroyed: workers may still finish their tasks while
// the process exits.
DownloadPoolOwner& Owner() {
    static DownloadPoolOwner& owner = *std::make_unique<DownloadPoolOwner>().release();
    return owner;
}

}  // namespace

void InstallDownloadPool() {
    InstallDownloadPool(std::make_unique<threadpool::ThreadPool>());
}

void InstallDownloadPool(std::unique_ptr<threadpool::ThreadPool> downloadPool) {
    DownloadPoolOwner& owner = Owner();
    {
        const std::lock_guard lock(owner.mutex);
        owner.temporaries = std::make_shared<platform::TemporaryFileRegistry>();
        owner.job.reset();
    }
    owner.released = false;
    owner.pool = std::move(downloadPool);
    platform::RegisterExitRoutine([] { ReleaseDownloadPool(); });
}

void ReleaseDownloadPool() {
    DownloadPoolOwner& owner = Owner();
    // Tasks that finish their fetch from now on write nothing, and no song
    // half written stays behind.
    owner.released = true;
    DownloadTemporaries()->CloseAndRemoveAll();
    owner.pool.reset();
    const auto deadline = std::chrono::steady_clock::now() + kWriteGrace;
    while (owner.writesInProgress.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

threadpool::ThreadPool* DownloadPool() {
    return Owner().pool.get();
}

std::shared_ptr<platform::TemporaryFileRegistry> DownloadTemporaries() {
    DownloadPoolOwner& owner = Owner();
    const std::lock_guard lock(owner.mutex);
    return owner.temporaries;
}

std::int32_t StartDownloadJob(std::shared_ptr<DownloadPlan> plan) {
    DownloadPoolOwner& owner = Owner();
    const std::lock_guard lock(owner.mutex);
    owner.job = std::move(plan);
    return ++owner.jobKey;
}

std::shared_ptr<DownloadPlan> DownloadJob(std::int32_t key) {
    DownloadPoolOwner& owner = Owner();
    const std::lock_guard lock(owner.mutex);
    return key == owner.jobKey ? owner.job : nullptr;
}

bool DownloadJobRunning() {
    DownloadPoolOwner& owner = Owner();
    const std::lock_guard lock(owner.mutex);
    return owner.job && owner.job->unfinished.load() > 0;
}

void DownloadTaskSubmitted() {
    Owner().tasksInFlight.fetch_add(1);
}

void DownloadTaskEnded() {
    Owner().tasksInFlight.fetch_sub(1);
}

int DownloadTasksInFlight() {
    return Owner().tasksInFlight.load();
}

bool WriteUnlessReleased(const std::function<bool()>& write) {
    DownloadPoolOwner& owner = Owner();
    // Counted before the flag is read, so the exit routine either sees this
    // write in progress or this write sees the flag.
    owner.writesInProgress.fetch_add(1);
    bool written = false;
    if (!owner.released.load()) {
        written = write();
    }
    owner.writesInProgress.fetch_sub(1);
    return written;
}

}  // namespace melvara::app
