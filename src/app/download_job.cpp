#include "app/download_job.h"

#include <algorithm>
#include <cstdint>

#include "app/download_folder.h"
#include "app/download_plan.h"
#include "app/download_pool.h"
#include "app/download_song.h"
#include "app/job_window.h"
#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/notices.h"
#include "app/playlist_job.h"
#include "app/site_config.h"
#include "app/song_status.h"
#include "app/status_line.h"
#include "app/thread_count_text.h"
#include "platform/files/file_system.h"
#include "platform/files/song_file_writer.h"
#include "platform/files/user_folders.h"
#include "platform/gui/gui_message_pump.h"
#include "threadpool/thread_pool.h"

namespace melvara::app {
namespace {

// More workers than this only add threads that wait for the same disk and
// network; a huge number typed into the box would instead stall the window
// while the threads are made, or exhaust the system.
constexpr int kMaxWorkers = 64;

// What the pool runs: the song's download, then word to the window's thread
// that a worker is about to be free.
void DownloadSongAndReport(std::int32_t row, std::int32_t jobKey) {
    DownloadSong(row, jobKey);
    DownloadTaskEnded();
    CurrentJobWindow().caller.Wake();
}

// While every worker is busy, the tasks need this thread to serve their
// reads and writes of the window, so the wait handles its messages, sleeping
// until the next one or until a task reports its end. A worker counts as busy
// for a moment after its task has reported; fewer tasks in flight than workers
// means one is free or about to be, so that lets the job go on as well.
void WaitForIdleWorker(const threadpool::ThreadPool& pool, const JobWindow& window,
                       std::int32_t generation) {
    while (pool.ThreadCount() > 0 && pool.BusyCount() == pool.ThreadCount() &&
           DownloadTasksInFlight() >= pool.ThreadCount() && CurrentListGeneration() == generation &&
           window.Showing()) {
        platform::WaitForGuiMessages();
    }
}

}  // namespace

void OnDownloadClicked(const JobWindow& window) {
    // Rows still being filled would be downloaded half known; a second round
    // over the same rows would fetch every song twice.
    if (ParseJobsRunning() > 0) {
        ShowNotice(window.controls, kParseRunningNotice);
        return;
    }
    if (window.controls.RowCount() == 0) {
        ShowNotice(window.controls, kEmptyListNotice);
        return;
    }
    if (DownloadJobRunning()) {
        ShowNotice(window.controls, kDownloadRunningNotice);
        return;
    }
    DownloadAll(window);
}

void DownloadAll(const JobWindow& window) {
    const DownloadFolder folder = ResolveDownloadFolder(
        window.controls.EditUnicode(EditRole::FolderBox), platform::CurrentUserHomeDirectory());
    if (!folder.refusal.empty()) {
        ShowNotice(window.controls, folder.refusal);
        return;
    }
    // A folder that cannot be made shows in the rows: their files cannot be made.
    platform::CreateOsDirectories(folder.path);
    platform::RemoveLeftoverSongTemporaries(folder.path);

    const int threadCount =
        std::min(ReadThreadCount(window.controls.EditText(EditRole::ThreadCountBox)), kMaxWorkers);
    threadpool::ThreadPool* pool = DownloadPool();
    if (pool != nullptr) {
        pool->Create(threadCount);  // a running pool keeps its workers
    }

    const std::int32_t generation = CurrentListGeneration();
    http::SongFetchLimits limits;
    limits.maxBytes = MaxSongBytes();
    const std::shared_ptr<DownloadPlan> plan =
        ReadDownloadPlan(window.controls, folder.path, generation, limits);
    const std::int32_t job = StartDownloadJob(plan);
    if (window.status) {
        window.status->WatchDownload(plan);
    }
    const int rows = static_cast<int>(plan->songs.size());
    for (int row = 0; row < rows; ++row) {
        if (CurrentListGeneration() != generation || !window.Showing()) {
            return;  // a new list or a closing window: these rows are gone
        }
        plan->unfinished.fetch_add(1);
        DownloadTaskSubmitted();
        if (pool == nullptr || !pool->Submit(DownloadSongAndReport, row, job)) {
            DownloadTaskEnded();
            plan->unfinished.fetch_sub(1);
            // No worker will ever take them: say so instead of waiting for good.
            for (int rest = row; rest < rows; ++rest) {
                window.controls.SetCellText(rest, kColumnStatus, Text(kStatusFailed));
                plan->progress.Finished(rest, SongOutcome::Failed);
            }
            return;
        }
        WaitForIdleWorker(*pool, window, generation);
    }
}

}  // namespace melvara::app
