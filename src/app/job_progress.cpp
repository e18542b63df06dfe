/*
 * Implements the two progress records that jobs fill in and the status line reads.
 * DownloadProgress keeps one atomic entry per row: Began moves it from waiting to running,
 * Finished moves it to finished and counts the outcome, and Received adds each row's byte step to
 * a shared total. The Finished call that completes the count stamps the elapsed time. Start must
 * run before any other call, since it allocates the array the others index.
 */
#include "app/job_progress.h"

namespace melvara::app {

void DownloadProgress::Start(std::size_t rows) {
    rows_ = std::make_unique<RowEntry[]>(rows);
    rowCount_ = rows;
    started_ = std::chrono::steady_clock::now();
    // With zero rows no Finished call will ever stamp the end, so the job counts as ended at once;
    // -1 means still going.
    endedMs_ = rows == 0 ? 0 : -1;
}

DownloadProgress::RowEntry* DownloadProgress::Entry(int row) const {
    // A row outside the plan, such as -1 or row 5 of 5, gives nullptr, and every caller then does
    // nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= rowCount_) {
        return nullptr;
    }
    return &rows_[static_cast<std::size_t>(row)];
}

void DownloadProgress::Began(int row) {
    if (RowEntry* entry = Entry(row)) {
        std::uint8_t waiting = kWaiting;
        // Only a waiting row becomes running, so a row already finished is never set back to
        // running.
        entry->state.compare_exchange_strong(waiting, kRunning);
    }
}

void DownloadProgress::Received(int row, std::uint64_t received,
                                std::optional<std::uint64_t> total) {
    RowEntry* entry = Entry(row);
    if (entry == nullptr) {
        return;
    }
    // Only this row's worker writes its count, so the step since the last
    // call is exact.
    const std::uint64_t before = entry->received.load(std::memory_order_relaxed);
    entry->total.store(total.value_or(kUnknownTotal), std::memory_order_relaxed);
    entry->received.store(received, std::memory_order_release);
    // With 1000 bytes before and 4000 now, bytes_ grows by 3000; an equal or smaller count adds
    // nothing.
    if (received > before) {
        bytes_.fetch_add(received - before, std::memory_order_relaxed);
    }
}

void DownloadProgress::Finished(int row, SongOutcome outcome) {
    RowEntry* entry = Entry(row);
    // The exchange returns kFinished on a second call for the row, so the row is not counted
    // twice.
    if (entry == nullptr || entry->state.exchange(kFinished) == kFinished) {
        return;
    }
    switch (outcome) {
        case SongOutcome::Saved:
            saved_.fetch_add(1);
            break;
        case SongOutcome::Failed:
            failed_.fetch_add(1);
            break;
        case SongOutcome::NoLink:
            withoutLink_.fetch_add(1);
            break;
    }
    // With 3 rows, 2 saved and 1 without a link make 3, and the time taken is fixed here.
    if (saved_.load() + failed_.load() + withoutLink_.load() == Rows()) {
        endedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started_)
                       .count();
    }
}

DownloadProgress::Row DownloadProgress::RowState(int row) const {
    const RowEntry* entry = Entry(row);
    if (entry == nullptr) {
        return {};
    }
    Row state;
    state.running = entry->state.load() == kRunning;
    state.received = entry->received.load(std::memory_order_acquire);
    const std::uint64_t total = entry->total.load(std::memory_order_relaxed);
    // The marker value stands for an unannounced length and leaves total empty.
    if (total != kUnknownTotal) {
        state.total = total;
    }
    return state;
}

DownloadProgress::Totals DownloadProgress::Read() const {
    Totals totals;
    totals.rows = Rows();
    totals.saved = saved_.load();
    totals.failed = failed_.load();
    totals.withoutLink = withoutLink_.load();
    totals.bytes = bytes_.load(std::memory_order_relaxed);
    const std::int64_t endedMs = endedMs_.load();
    totals.ended = endedMs >= 0;
    totals.taken = totals.ended ? std::chrono::milliseconds(endedMs)
                                : std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started_);
    return totals;
}

void ParseProgress::PageFailed(http::FetchError failure) {
    failure_ = failure;
    phase_ = Phase::Failed;
}

void ParseProgress::PageUnreadable() {
    phase_ = Phase::Unreadable;
}

void ParseProgress::SongsFound(int count) {
    found_ = count;
    phase_ = Phase::Listing;
}

void ParseProgress::SongListed(bool hasLink) {
    // linked_ counts every listed song; withoutLink_ only those whose link is bare.
    if (!hasLink) {
        withoutLink_.fetch_add(1);
    }
    linked_.fetch_add(1);
}

void ParseProgress::Ended() {
    phase_ = Phase::Done;
}

ParseProgress::Snapshot ParseProgress::Read() const {
    Snapshot snapshot;
    // The phase first: a job seen as ended has written every count before it.
    snapshot.phase = phase_.load();
    snapshot.found = found_.load();
    snapshot.linked = linked_.load();
    snapshot.withoutLink = withoutLink_.load();
    snapshot.failure = failure_.load();
    return snapshot;
}

}  // namespace melvara::app
