#include "app/download_job.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "app/directories.h"
#include "app/download_pool.h"
#include "app/download_song.h"
#include "app/job_window.h"
#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/song_status.h"
#include "app/thread_count_text.h"
#include "platform/gui_message_box.h"
#include "platform/gui_message_pump.h"
#include "threadpool/thread_pool.h"

namespace melvara::app {
namespace {

constexpr const char* kEmptyListText =
    "\xC4\xFA\xBB\xB9\xC3\xBB\xD3\xD0\xBB\xF1\xC8\xA1\xB8\xE8\xC7\xFA\xC1\xD0\xB1\xED";  // 您还没有获取歌曲列表
constexpr const char* kEmptyListTitle = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";  // 温馨提示

// More workers than this only add threads that wait for the same disk and
// network; a huge number typed into the box would instead stall the window
// while the threads are made, or exhaust the system.
constexpr int kMaxWorkers = 64;

// Download tasks submitted and not yet finished, of every job. Task routines
// get only two integers, so the count lives beside the pool they run on. A task
// that a stopping pool drops never comes off it; the pool stops only at exit.
std::atomic<int> tasksInFlight{0};

// What the pool runs: the song's download, then word to the window's thread
// that a worker is about to be free.
void DownloadSongAndReport(std::int32_t row, std::int32_t generation) {
    DownloadSong(row, generation);
    tasksInFlight.fetch_sub(1);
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
           tasksInFlight.load() >= pool.ThreadCount() && CurrentListGeneration() == generation &&
           window.Showing()) {
        platform::WaitForGuiMessages();
    }
}

}  // namespace

void OnDownloadClicked(const JobWindow& window) {
    if (window.controls.RowCount() == 0) {
        platform::MessageBox(kEmptyListText, kEmptyListTitle,
                             platform::kMbOk | platform::kMbIconWarning);
        return;
    }
    DownloadAll(window);
}

void DownloadAll(const JobWindow& window) {
    const Text folder = window.controls.EditText(EditRole::FolderBox);
    if (!IsDirectory(folder)) {
        EnsureDirectory(folder);  // a failure shows in the rows: their writes fail
    }
    const int threadCount =
        std::min(ReadThreadCount(window.controls.EditText(EditRole::ThreadCountBox)), kMaxWorkers);
    threadpool::ThreadPool* pool = DownloadPool();
    if (pool != nullptr) {
        pool->Create(threadCount);  // a running pool keeps its workers
    }

    const std::int32_t generation = CurrentListGeneration();
    const int rows = window.controls.RowCount();
    for (int row = 0; row < rows; ++row) {
        if (CurrentListGeneration() != generation || !window.Showing()) {
            return;  // a new list or a closing window: these rows are gone
        }
        tasksInFlight.fetch_add(1);
        if (pool == nullptr || !pool->Submit(DownloadSongAndReport, row, generation)) {
            tasksInFlight.fetch_sub(1);
            // No worker will ever take them: say so instead of waiting for good.
            for (int rest = row; rest < rows; ++rest) {
                window.controls.SetCellText(rest, kColumnStatus, Text(kStatusFailed));
            }
            return;
        }
        WaitForIdleWorker(*pool, window, generation);
    }
}

}  // namespace melvara::app
