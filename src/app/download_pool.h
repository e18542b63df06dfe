#pragma once

// DownloadPool: the process-wide pool that runs the download tasks. The
// start-up hook makes it, the exit routine releases it; between the two it is
// started by the first download and reused by every later one. Its owner also
// holds the job under way, the temporary files its tasks are writing and the
// count of tasks in flight. It is process-wide because a task gets nothing
// from the pool but two 32-bit integers: no reference to an owner held
// elsewhere could reach it, and tasks may outlive the window and the loop.

#include <cstdint>
#include <functional>
#include <memory>

namespace melvara::threadpool {
class ThreadPool;
}
namespace melvara::platform {
class TemporaryFileRegistry;
}

namespace melvara::app {

struct DownloadPlan;

// The start-up hook: constructs DownloadPool in its stopped state and registers
// ReleaseDownloadPool as an exit routine.
void InstallDownloadPool();
// The same with a pool made elsewhere (tests make one whose workers cannot start).
void InstallDownloadPool(std::unique_ptr<threadpool::ThreadPool> downloadPool);

// The exit routine: keeps tasks still running from writing any more files,
// removes the temporary files they are writing, stops the pool without waiting
// for its workers, waits a short while for songs being put in place right now,
// and frees the pool. Idempotent.
void ReleaseDownloadPool();

// The pool, or nullptr outside InstallDownloadPool .. ReleaseDownloadPool.
threadpool::ThreadPool* DownloadPool();

// The temporary files of the songs being written; closed once released.
std::shared_ptr<platform::TemporaryFileRegistry> DownloadTemporaries();

// Makes plan the job under way; returns the key its tasks are submitted with.
std::int32_t StartDownloadJob(std::shared_ptr<DownloadPlan> plan);
// The job with that key, or nullptr once another has replaced it.
std::shared_ptr<DownloadPlan> DownloadJob(std::int32_t key);
// True while a task of the last job has not ended.
bool DownloadJobRunning();

// Download tasks submitted and not yet ended, of every job: the job's throttle
// reads them beside the pool's own counters. A task that a stopping pool drops
// never ends; the pool stops only at exit.
void DownloadTaskSubmitted();
void DownloadTaskEnded();
int DownloadTasksInFlight();

// Runs write() unless the pool is being released, and counts it as a write in
// progress for ReleaseDownloadPool. False when write() did not run or failed.
bool WriteUnlessReleased(const std::function<bool()>& write);

}  // namespace melvara::app
