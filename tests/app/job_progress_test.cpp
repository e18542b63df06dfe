/*
 * Tests the progress counters that jobs update and the window reads. DownloadProgress is started
 * with a row count, then fed per-row Began, Received and Finished calls. Read returns totals and
 * whether the job has ended. ParseProgress moves from fetching the page to listing songs, then to
 * done or failed. TransferRate turns timed byte samples into a rate over a sliding span.
 */
#include "app/job_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/transfer_rate.h"

namespace melvara::app {
namespace {

TEST(DownloadProgress, CountsEachRowOnceAndEndsWithTheLast) {
    DownloadProgress progress;
    progress.Start(4);
    EXPECT_FALSE(progress.RowState(0).running);

    progress.Began(0);
    progress.Received(0, 100, 400);
    progress.Received(0, 300, 400);
    progress.Began(1);
    progress.Received(1, 50, std::nullopt);
    EXPECT_TRUE(progress.RowState(0).running);
    EXPECT_EQ(progress.RowState(0).received, 300u);
    EXPECT_EQ(progress.RowState(0).total, 400u);
    EXPECT_EQ(progress.RowState(1).total, std::nullopt);
    // Received carries a row's running count, so row 0 holds its latest 300 rather than 100 plus
    // 300, and the total is 300 + 50 = 350.
    EXPECT_EQ(progress.Read().bytes, 350u);

    progress.Finished(0, SongOutcome::Saved);
    progress.Finished(0, SongOutcome::Failed);  // a row counts once
    progress.Finished(1, SongOutcome::Failed);
    progress.Finished(2, SongOutcome::NoLink);
    progress.Began(0);  // too late: a finished row stays finished
    EXPECT_FALSE(progress.RowState(0).running);
    DownloadProgress::Totals totals = progress.Read();
    EXPECT_EQ(totals.saved, 1);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.withoutLink, 1);
    // Three of the four rows have finished, so the job has not ended yet.
    EXPECT_FALSE(totals.ended);

    progress.Finished(3, SongOutcome::Saved);
    totals = progress.Read();
    // Row 3 is the last unfinished row, so its Finished call ends the job.
    EXPECT_TRUE(totals.ended);
    const auto taken = totals.taken;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(progress.Read().taken, taken);  // the clock stopped at the end

    // Rows outside the job are ignored.
    progress.Received(9, 10, 10);
    progress.Finished(-1, SongOutcome::Saved);
    // Only rows 0 and 3 were saved; rows 9 and -1 change nothing.
    EXPECT_EQ(progress.Read().saved, 2);
}

TEST(DownloadProgress, AJobWithoutRowsHasEnded) {
    DownloadProgress progress;
    progress.Start(0);
    // With no rows to wait for, the job counts as ended from Start.
    EXPECT_TRUE(progress.Read().ended);
}

TEST(ParseProgress, GoesThroughItsPhases) {
    ParseProgress progress;
    EXPECT_EQ(progress.Read().phase, ParseProgress::Phase::FetchingPage);
    progress.SongsFound(3);
    progress.SongListed(true);
    progress.SongListed(false);
    ParseProgress::Snapshot snapshot = progress.Read();
    EXPECT_EQ(snapshot.phase, ParseProgress::Phase::Listing);
    EXPECT_EQ(snapshot.found, 3);
    EXPECT_EQ(snapshot.linked, 2);
    EXPECT_EQ(snapshot.withoutLink, 1);
    progress.Ended();
    EXPECT_EQ(progress.Read().phase, ParseProgress::Phase::Done);

    ParseProgress failed;
    failed.PageFailed(http::FetchError::CertificateRejected);
    EXPECT_EQ(failed.Read().phase, ParseProgress::Phase::Failed);
    EXPECT_EQ(failed.Read().failure, http::FetchError::CertificateRejected);
}

TEST(TransferRate, TheBytesOfTheLastSpan) {
    using namespace std::chrono_literals;
    const TransferRate::Clock::time_point t0{};
    TransferRate rate(2s);
    EXPECT_EQ(rate.BytesPerSecond(), 0.0);
    rate.Sample(t0, 0);
    EXPECT_EQ(rate.BytesPerSecond(), 0.0);
    rate.Sample(t0 + 1s, 1000);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 1000.0);
    rate.Sample(t0 + 2s, 5000);
    // (5000 - 0) bytes over the two seconds from t0 gives 2500.
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 2500.0);
    // The first second falls out of the span: only the last two count.
    rate.Sample(t0 + 3s, 5000);
    // (5000 - 1000) bytes over the two seconds from t0 + 1s gives 2000.
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 2000.0);
    rate.Sample(t0 + 6s, 5000);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 0.0);  // stalled
}

}  // namespace
}  // namespace melvara::app
