#include "app/download_song.h"

#include <new>
#include <span>
#include <string_view>

#include "app/download_plan.h"
#include "app/download_pool.h"
#include "app/job_window.h"
#include "app/link_claim.h"
#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "app/song_status.h"
#include "http/song_fetch.h"
#include "platform/files/song_file_writer.h"

namespace melvara::app {
namespace {

std::string_view StatusText(SongOutcome outcome) {
    switch (outcome) {
        case SongOutcome::Saved:
            return kStatusDone;
        case SongOutcome::Failed:
            break;
        case SongOutcome::NoLink:
            return kStatusNoLink;
    }
    return kStatusFailed;
}

// Streams link into the file at path; true only for a whole song now in
// place. On any failure the temporary file goes and an earlier file at path is
// left as it was.
bool FetchToFile(const Text& link, const std::string& path, const http::SongFetchLimits& limits,
                 const http::SongFetchCallbacks::Progress& progress) {
    const LinkClaim claim(link);
    platform::SongFileWriter writer(path, DownloadTemporaries());
    if (!writer.IsOpen()) {
        return false;
    }
    http::SongFetchCallbacks callbacks;
    callbacks.sink = [&writer](std::span<const std::uint8_t> bytes) { return writer.Write(bytes); };
    callbacks.progress = progress;
    const http::SongFetchResult result = http::FetchSong(link, callbacks, limits);
    if (!result.Ok() || writer.BytesWritten() == 0) {
        return false;
    }
    return WriteUnlessReleased([&writer] { return writer.Commit(); });
}

// The pool's workers let no exception out: memory running out while the file
// or its name is made fails this song, not the program.
bool TryFetchToFile(const Text& link, const std::string& path, const http::SongFetchLimits& limits,
                    const http::SongFetchCallbacks::Progress& progress) {
    try {
        return FetchToFile(link, path, limits, progress);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool HasSongLink(const Text& link) {
    // The markers alone: the playlist job found no link on the download page.
    const bool bareMarkers = link.size() == kMp3LinkFront.size() + kMp3LinkBack.size() &&
                             link.starts_with(kMp3LinkFront) && link.ends_with(kMp3LinkBack);
    return !link.empty() && !bareMarkers;
}

void DownloadSong(std::int32_t row, std::int32_t jobKey) {
    const std::shared_ptr<DownloadPlan> plan = DownloadJob(jobKey);
    if (!plan) {
        return;
    }
    struct Finished {
        DownloadPlan& plan;
        ~Finished() { plan.unfinished.fetch_sub(1); }
    } finished{*plan};
    const auto current = [&plan] { return CurrentListGeneration() == plan->generation; };
    if (row < 0 || static_cast<std::size_t>(row) >= plan->songs.size() || !current()) {
        return;  // rows of a list that has been replaced since
    }

    const PlannedSong& song = plan->songs[static_cast<std::size_t>(row)];
    DownloadProgress& progress = plan->progress;
    SongOutcome outcome = SongOutcome::NoLink;
    if (!song.path.empty()) {
        progress.Began(row);
        const bool saved = TryFetchToFile(
            song.link, song.path, plan->limits,
            [&progress, row](std::uint64_t received, std::optional<std::uint64_t> total) {
                progress.Received(row, received, total);
            });
        outcome = saved ? SongOutcome::Saved : SongOutcome::Failed;
    }
    const JobWindow window = CurrentJobWindow();
    window.caller.Run([&] {
        if (current()) {
            window.controls.SetCellText(row, kColumnStatus, Text(StatusText(outcome)));
            progress.Finished(row, outcome);  // no progress text replaces this one
        }
    });
}

}  // namespace melvara::app
