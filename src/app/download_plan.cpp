/*
 * Snapshots the window's rows into a DownloadPlan. Each row with a song link gets its link and a
 * file path in the folder, named from its name and song id cells through UniqueSongFileNames. The
 * plan's progress is started for every row.
 */
#include "app/download_plan.h"

#include "app/download_song.h"
#include "app/main_window.h"
#include "app/unique_song_file_names.h"
#include "app/window_controls.h"
#include "platform/text/codepage.h"

namespace melvara::app {

std::shared_ptr<DownloadPlan> ReadDownloadPlan(const WindowControls& controls,
                                               const std::string& folder, std::int32_t generation,
                                               const http::SongFetchLimits& limits) {
    auto plan = std::make_shared<DownloadPlan>();
    plan->generation = generation;
    plan->limits = limits;
    const int rows = controls.RowCount();
    plan->songs.resize(static_cast<std::size_t>(rows));
    // Only rows with a link claim a name: a row that writes no file takes no
    // name from a later one.
    std::vector<SongNaming> naming;
    // named[i] is the row whose naming entry is naming[i], so the returned names map back to their
    // rows.
    std::vector<std::size_t> named;
    for (int row = 0; row < rows; ++row) {
        const Text link = controls.CellText(row, kColumnLink);
        if (!HasSongLink(link)) {
            continue;
        }
        plan->songs[static_cast<std::size_t>(row)].link = link;
        naming.push_back(
            {controls.CellText(row, kColumnName), controls.CellText(row, kColumnSongId)});
        named.push_back(static_cast<std::size_t>(row));
    }
    const std::vector<Text> fileNames = UniqueSongFileNames(naming);
    for (std::size_t i = 0; i < named.size(); ++i) {
        // A folder "/m" and a name that converts from GBK to "a.mp3" give "/m/a.mp3"; rows without
        // a link keep an empty path.
        plan->songs[named[i]].path = folder + "/" + platform::GbkToUtf8(fileNames[i]);
    }
    plan->progress.Start(plan->songs.size());
    return plan;
}

}  // namespace melvara::app
