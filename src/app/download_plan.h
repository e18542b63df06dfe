#pragma once

// One download job, fixed when its click is handled: the folder, the file each
// row goes to, and the limits. The job's tasks work from it, not from the
// window, so later edits of the window cannot change a job under way.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/job_progress.h"
#include "http/song_fetch.h"
#include "text/text_types.h"

namespace melvara::app {

class WindowControls;

struct PlannedSong {
    Text link;         // "" when the row has no song link
    std::string path;  // the file (operating system's form); "" when the row has no link
};

struct DownloadPlan {
    std::int32_t generation = 0;     // of the list the rows belong to
    std::vector<PlannedSong> songs;  // one per row, in list order
    http::SongFetchLimits limits;
    // Tasks submitted and not yet ended.
    std::atomic<int> unfinished{0};
    // One entry per row of songs.
    DownloadProgress progress;
};

// On the window's thread: reads every row once and gives each row with a link
// its own file in folder (see UniqueSongFileNames); its progress starts now.
std::shared_ptr<DownloadPlan> ReadDownloadPlan(const WindowControls& controls,
                                               const std::string& folder, std::int32_t generation,
                                               const http::SongFetchLimits& limits);

}  // namespace melvara::app
