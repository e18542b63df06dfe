#pragma once

// How far a job has got. The job's threads write it as they go, without ever
// waiting for the window; the status line reads it on the window's thread a
// few times a second (status_line.h).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "http/fetch_error.h"

namespace melvara::app {

enum class SongOutcome { Saved, Failed, NoLink };

// One download job, one entry per row of its plan.
class DownloadProgress {
  public:
    struct Row {
        bool running = false;  // taken by a worker and not finished
        std::uint64_t received = 0;
        std::optional<std::uint64_t> total;  // the announced length
    };
    struct Totals {
        int rows = 0;
        int saved = 0;
        int failed = 0;                      // fetched or written without success
        int withoutLink = 0;                 // never fetched: the row has no link
        std::uint64_t bytes = 0;             // received by every row so far
        bool ended = false;                  // every row has its final status
        std::chrono::milliseconds taken{0};  // from Start until now, or until the end
    };

    // Before the job is shared with any thread.
    void Start(std::size_t rows);

    // On the row's worker: the task has begun to fetch the row's song.
    void Began(int row);
    // On the row's worker: bytes received so far and the announced length.
    void Received(int row, std::uint64_t received, std::optional<std::uint64_t> total);
    // On the window's thread, in the same step that writes the row's final
    // status; a row counts once.
    void Finished(int row, SongOutcome outcome);

    Row RowState(int row) const;
    Totals Read() const;
    int Rows() const { return static_cast<int>(rowCount_); }

  private:
    enum State : std::uint8_t { kWaiting, kRunning, kFinished };
    static constexpr std::uint64_t kUnknownTotal = ~std::uint64_t{0};
    struct RowEntry {
        std::atomic<std::uint8_t> state{kWaiting};
        std::atomic<std::uint64_t> received{0};
        std::atomic<std::uint64_t> total{kUnknownTotal};
    };
    RowEntry* Entry(int row) const;

    std::unique_ptr<RowEntry[]> rows_;
    std::size_t rowCount_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::atomic<std::int64_t> endedMs_{-1};  // since started_, once every row is finished
    std::atomic<int> saved_{0};
    std::atomic<int> failed_{0};
    std::atomic<int> withoutLink_{0};
    std::atomic<std::uint64_t> bytes_{0};
};

// One playlist parse.
class ParseProgress {
  public:
    enum class Phase { FetchingPage, Listing, Done, Failed, Unreadable };
    struct Snapshot {
        Phase phase = Phase::FetchingPage;
        int found = 0;        // songs on the page
        int linked = 0;       // of those, listed with their download page looked at
        int withoutLink = 0;  // of those, the download page gave no link
        http::FetchError failure = http::FetchError::None;
    };

    // On the job's thread, in this order: the page could not be fetched, or
    // could not be searched, or it was and held count songs; each song listed;
    // the last one listed.
    void PageFailed(http::FetchError failure);
    void PageUnreadable();
    void SongsFound(int count);
    void SongListed(bool hasLink);
    void Ended();

    Snapshot Read() const;

  private:
    std::atomic<Phase> phase_{Phase::FetchingPage};
    std::atomic<int> found_{0};
    std::atomic<int> linked_{0};
    std::atomic<int> withoutLink_{0};
    std::atomic<http::FetchError> failure_{http::FetchError::None};
};

}  // namespace melvara::app
