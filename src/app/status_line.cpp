#include "app/status_line.h"

#include <chrono>
#include <utility>

#include "app/download_plan.h"
#include "app/job_progress.h"
#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/notices.h"
#include "app/progress_texts.h"
#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

// A few updates a second read as live and cost the window's thread nothing
// it would notice.
constexpr auto kRefreshInterval = std::chrono::milliseconds(250);

}  // namespace

StatusLine::StatusLine(platform::MainWindowControls& window, WindowControls controls)
    : window_(window), controls_(std::move(controls)), caller_(window.Caller()) {}

StatusLine::~StatusLine() {
    // Elsewhere, or once the window goes, its timers go with it; a tick that
    // outlives this line finds it gone.
    if (WindowThere()) {
        window_.StopTimer(timer_);
    }
}

bool StatusLine::WindowThere() const {
    return caller_.OnWindowThread() && caller_.IsOpen();
}

void StatusLine::StartRefreshing() {
    timer_ = window_.StartTimer(kRefreshInterval, [weak = weak_from_this()] {
        if (const auto line = weak.lock()) {
            line->Refresh();
        }
    });
}

void StatusLine::WatchParse(std::shared_ptr<const ParseProgress> progress,
                            std::int32_t generation) {
    if (!WindowThere()) {
        return;
    }
    StopWatching();
    parse_ = std::move(progress);
    parseGeneration_ = generation;
    if (!parse_) {
        window_.SetStatusText({});  // no job: nothing to say about one
        return;
    }
    Refresh();  // the first update at once, the others on the timer
    StartRefreshing();
}

void StatusLine::WatchDownload(std::shared_ptr<const DownloadPlan> plan) {
    if (!WindowThere()) {
        return;
    }
    StopWatching();
    download_ = std::move(plan);
    if (download_) {
        shownRows_.assign(static_cast<std::size_t>(download_->progress.Rows()), Text());
        rate_ = TransferRate();
        rate_.Sample(TransferRate::Clock::now(), 0);
    }
    Refresh();
    if (download_) {
        StartRefreshing();
    }
}

void StatusLine::StopWatching() {
    window_.StopTimer(std::exchange(timer_, 0));
    parse_.reset();
    download_.reset();
    shownRows_.clear();
}

void StatusLine::Refresh() {
    if (!WindowThere()) {
        return;
    }
    if (parse_) {
        RefreshParse();
    } else if (download_) {
        RefreshDownload();
    }
}

void StatusLine::RefreshParse() {
    if (CurrentListGeneration() != parseGeneration_) {
        StopWatching();  // its list is gone, and so is what it would say
        return;
    }
    const ParseProgress::Snapshot parse = parse_->Read();
    switch (parse.phase) {
        case ParseProgress::Phase::FetchingPage:
            Show(Text(kParseFetchingText));
            return;
        case ParseProgress::Phase::Listing:
            Show(ParseRunningText(parse.found, parse.linked));
            return;
        case ParseProgress::Phase::Done:
            Show(ParseDoneText(parse.found, parse.withoutLink));
            break;
        case ParseProgress::Phase::Failed:
            Show(PlaylistFailureNotice(parse.failure));
            break;
        case ParseProgress::Phase::Unreadable:
            Show(Text(kPlaylistUnreadableNotice));
            break;
    }
    StopWatching();
}

void StatusLine::RefreshDownload() {
    if (CurrentListGeneration() != download_->generation) {
        StopWatching();  // the rows belong to another list now
        return;
    }
    const DownloadProgress& progress = download_->progress;
    for (int row = 0; row < progress.Rows(); ++row) {
        // A finished row is not running: its final status, written on this
        // thread, is never overwritten.
        const DownloadProgress::Row state = progress.RowState(row);
        if (!state.running) {
            continue;
        }
        Text text = RowProgressText(state.received, state.total);
        Text& shown = shownRows_[static_cast<std::size_t>(row)];
        if (text != shown) {
            controls_.SetCellText(row, kColumnStatus, text);
            shown = std::move(text);
        }
    }

    const DownloadProgress::Totals totals = progress.Read();
    const int failed = totals.failed + totals.withoutLink;
    if (totals.ended) {
        Show(DownloadDoneText(totals.saved, failed, totals.withoutLink, totals.taken));
        StopWatching();
        return;
    }
    rate_.Sample(TransferRate::Clock::now(), totals.bytes);
    Show(DownloadRunningText(totals.saved, failed, totals.rows - totals.saved - failed,
                             rate_.BytesPerSecond()));
}

void StatusLine::Show(const Text& text) {
    const std::u16string message = platform::GbkToUtf16(text);
    if (window_.StatusText() != message) {
        window_.SetStatusText(message);
    }
}

}  // namespace melvara::app
