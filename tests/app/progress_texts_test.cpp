/*
 * Checks the helpers that turn byte counts, durations and job counters into the progress strings
 * the user sees. Byte sizes are plain ASCII and are compared directly. Every other helper returns
 * GBK Text, so it goes through Utf8 before being compared with the UTF-8 literals written here.
 * The tables pin down each unit boundary, the rounding, and what happens with zero, negative,
 * unknown or overshooting input.
 */
#include "app/progress_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

using std::chrono::milliseconds;

// The program holds text in GBK while this source is UTF-8, so expectations are compared only
// after this conversion.
std::string Utf8(const Text& gbk) {
    return platform::GbkToUtf8(gbk);
}

TEST(ProgressTexts, SizesAndDurations) {
    // KB is always shown whole and is truncated: 1048575 / 1024 = 1023.999, which shows as 1023
    // KB, not 1024 KB or 1.0 MB. MB and GB carry one decimal below 100 and are whole from 100 up:
    // 104752742 / 1048576 = 99.899, which rounds to 99.9 MB. GB is the largest unit, so 5 << 40
    // bytes is 5120 GB.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {262144, "256 KB"},
        {1048575, "1023 KB"},
        {1048576, "1.0 MB"},
        {3355443, "3.2 MB"},
        {104752742, "99.9 MB"},
        {104857600, "100 MB"},
        {1073741823, "1023 MB"},
        {1073741824, "1.0 GB"},
        {std::uint64_t{5} << 40, "5120 GB"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
    }
    // Below ten seconds the value keeps one decimal, so 9999 ms rounds to 10.0 rather than
    // switching format. From 10 s the seconds are whole and truncated, so 59999 ms shows 59.
    // Minutes and hours follow, with zero parts kept, as in 3600000 ms. A negative duration reads
    // as zero.
    const struct {
        milliseconds taken;
        const char* text;
    } durations[] = {
        {milliseconds(0), "0.0秒"},
        {milliseconds(2500), "2.5秒"},
        {milliseconds(9999), "10.0秒"},
        {milliseconds(10000), "10秒"},
        {milliseconds(59999), "59秒"},
        {milliseconds(72000), "1分12秒"},
        {milliseconds(3600000), "1小时0分0秒"},
        {milliseconds(3725000), "1小时2分5秒"},
        {milliseconds(-5), "0.0秒"},
    };
    for (const auto& c : durations) {
        EXPECT_EQ(Utf8(DurationText(c.taken)), c.text) << c.taken.count();
    }
}

// The share is floored, so 1/1000 gives 0% and 999/1000 gives 99%. With nothing received the row
// shows the downloading word whether or not a total is known. An unknown, zero or exceeded total
// falls back to ByteSizeText. The 2^60 case matters because 2^60 - 1 converted to a double becomes
// exactly 2^60, so a division in doubles would give 100%.
TEST(ProgressTexts, ARowShowsItsShareOrItsBytes) {
    const struct {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        const char* text;
    } cases[] = {
        {0, 1000, "下载中"},
        {0, std::nullopt, "下载中"},
        {1, 1000, "0%"},
        {370, 1000, "37%"},
        {999, 1000, "99%"},  // 100% only once every byte is in
        {1000, 1000, "100%"},
        {3355443, std::nullopt, "3.2 MB"},
        // One byte short of a length beyond a double's precision.
        {(std::uint64_t{1} << 60) - 1, std::uint64_t{1} << 60, "99%"},
        {2048, 0, "2 KB"},     // an announced length of nothing says nothing
        {4096, 1000, "4 KB"},  // more than announced: the bytes, not 409%
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(RowProgressText(c.received, c.total)), c.text) << c.received;
    }
}

// The speed argument is in bytes per second and goes through ByteSizeText: 2.4 * 1024 * 1024
// becomes 2.4 MB/s and 0 becomes 0 B/s. The part about songs without a link appears only when that
// count is nonzero. A parse that found no songs at all gets a message of its own.
TEST(ProgressTexts, JobLines) {
    EXPECT_EQ(Utf8(DownloadRunningText(12, 1, 30, 2.4 * 1024 * 1024)),
              "正在下载：已完成 12 首，失败 1 首，剩余 30 首，2.4 MB/s");
    EXPECT_EQ(Utf8(DownloadRunningText(0, 0, 5, 0)),
              "正在下载：已完成 0 首，失败 0 首，剩余 5 首，0 B/s");
    EXPECT_EQ(Utf8(DownloadDoneText(40, 3, 0, milliseconds(72000))),
              "下载完成：成功 40 首，失败 3 首，用时 1分12秒");
    EXPECT_EQ(Utf8(DownloadDoneText(3, 3, 2, milliseconds(1500))),
              "下载完成：成功 3 首，失败 3 首（其中 2 首没有链接），用时 1.5秒");
    EXPECT_EQ(Utf8(ParseRunningText(40, 25)), "正在解析：已找到 40 首歌曲，已获取 25 首的下载链接");
    EXPECT_EQ(Utf8(ParseDoneText(40, 0)), "解析完成：共 40 首歌曲");
    EXPECT_EQ(Utf8(ParseDoneText(40, 2)), "解析完成：共 40 首歌曲，其中 2 首没有找到下载链接");
    EXPECT_EQ(Utf8(ParseDoneText(0, 0)), "页面中没有找到歌曲");
    EXPECT_EQ(Utf8(Text(kParseFetchingText)), "正在获取歌单…");
}

}  // namespace
}  // namespace melvara::app
