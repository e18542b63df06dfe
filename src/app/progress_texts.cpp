/*
 * Builds the GBK texts for the status bar and the status column from counts, sizes and durations.
 * Fill puts values into the '%' slots of a fixed pattern in order, and Number and OneDecimal turn
 * the numbers into text. Each public function picks a pattern by case and may nest smaller texts
 * inside it: byte sizes go into the rate and row texts, and durations and the optional "without
 * link" clause go into the done texts. No state is kept between calls.
 */
#include "app/progress_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace melvara::app {
namespace {

// Each % of pattern takes the next value. '%' is never the second byte of a
// two-byte GBK character, so it cannot be found inside one.
Text Fill(std::string_view pattern, std::initializer_list<Text> values) {
    // Surplus values are dropped, and once the values run out any further '%' is copied as it is,
    // so Fill("%/%", {"3"}) gives "3/%".
    Text out;
    auto value = values.begin();
    for (const char ch : pattern) {
        if (ch == '%' && value != values.end()) {
            out += *value++;
        } else {
            out += ch;
        }
    }
    return out;
}

Text Number(std::int64_t value) {
    return std::to_string(value);
}

Text OneDecimal(double value) {
    char buffer[32];
    // "%.1f" rounds to the nearest tenth, so 3.25 MiB expressed in MiB shows as 3.2 or 3.3
    // depending on the binary value.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

Text ByteSizeText(std::uint64_t bytes) {
    constexpr double kKiB = 1024.0;
    // Under 1024 bytes the count is shown exactly, with no unit conversion.
    if (bytes < 1024) {
        return Number(static_cast<std::int64_t>(bytes)) + " B";
    }
    const auto value = static_cast<double>(bytes);
    if (value < kKiB * kKiB) {
        // Whole KB, truncated: 524800 bytes is 512.5 KiB and shows as "512 KB".
        return Number(static_cast<std::int64_t>(value / kKiB)) + " KB";
    }
    // GB is the largest unit, so 2 TiB shows as "2048 GB".
    const bool megabytes = value < kKiB * kKiB * kKiB;
    const double amount = value / (megabytes ? kKiB * kKiB : kKiB * kKiB * kKiB);
    // A decimal only while it says something, so the text stays short.
    const Text number =
        amount < 100.0 ? OneDecimal(amount) : Number(static_cast<std::int64_t>(amount));
    return number + (megabytes ? " MB" : " GB");
}

Text DurationText(std::chrono::milliseconds duration) {
    // Negative durations are clamped to zero and read as the shortest form.
    const std::int64_t ms = std::max<std::int64_t>(duration.count(), 0);
    // Under ten seconds the value keeps tenths: 2500 ms gives 2.5.
    if (ms < 10000) {
        return Fill("%\xC3\xEB", {OneDecimal(static_cast<double>(ms) / 1000.0)});  // %秒
    }
    // Whole seconds, truncated: 72900 ms gives 72 s, which is shown as 1 minute and 12 seconds.
    const std::int64_t seconds = ms / 1000;
    if (seconds < 60) {
        return Fill("%\xC3\xEB", {Number(seconds)});  // %秒
    }
    if (seconds < 3600) {
        return Fill("%\xB7\xD6%\xC3\xEB", {Number(seconds / 60), Number(seconds % 60)});  // %分%秒
    }
    // Minutes are taken modulo 60, so 3605 s gives 1, 0 and 5.
    return Fill("%\xD0\xA1\xCA\xB1%\xB7\xD6%\xC3\xEB",  // %小时%分%秒
                {Number(seconds / 3600), Number(seconds / 60 % 60), Number(seconds % 60)});
}

Text RowProgressText(std::uint64_t received, std::optional<std::uint64_t> total) {
    // No bytes yet shows the waiting text, whatever the total is.
    if (received == 0) {
        return "\xCF\xC2\xD4\xD8\xD6\xD0";  // 下载中
    }
    // A percentage needs a known, nonzero total that the body has not outgrown; otherwise the size
    // received so far is shown.
    if (total && *total > 0 && received <= *total) {
        // Rounded down: 100% only once every byte is in. A double cannot tell
        // the last byte of a huge length from the whole, so that is kept apart.
        const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(*total);
        // 999 of 1000 bytes gives 99.9, which truncates to 99. The min caps a percent that the
        // double rounds up to 100 one byte short of the end.
        const auto shown = received < *total
                               ? std::min<std::int64_t>(static_cast<std::int64_t>(percent), 99)
                               : 100;
        return Number(shown) + "%";
    }
    return ByteSizeText(received);
}

Text DownloadRunningText(int saved, int failed, int left, double bytesPerSecond) {
    // 正在下载：已完成 % 首，失败 % 首，剩余 % 首，%
    return Fill(
        "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xA3\xBA\xD2\xD1\xCD\xEA\xB3\xC9 % \xCA\xD7\xA3\xAC\xCA"
        "\xA7\xB0\xDC % \xCA\xD7\xA3\xAC\xCA\xA3\xD3\xE0 % \xCA\xD7\xA3\xAC%",
        {Number(saved), Number(failed), Number(left),
         ByteSizeText(static_cast<std::uint64_t>(std::llround(std::max(bytesPerSecond, 0.0)))) +
             "/s"});
}

// The optional clause fills the third slot and is empty when every row had a link, so the pattern
// then closes straight after the failed count.
Text DownloadDoneText(int saved, int failed, int withoutLink, std::chrono::milliseconds taken) {
    // （其中 % 首没有链接）
    const Text which = withoutLink > 0
                           ? Fill(
                                 "\xA3\xA8\xC6\xE4\xD6\xD0 % \xCA\xD7\xC3\xBB\xD3\xD0\xC1\xB4\xBD"
                                 "\xD3\xA3\xA9",
                                 {Number(withoutLink)})
                           : Text();
    // 下载完成：成功 % 首，失败 % 首%，用时 %
    return Fill(
        "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9\xA3\xBA\xB3\xC9\xB9\xA6 % \xCA\xD7\xA3\xAC\xCA\xA7\xB0"
        "\xDC % \xCA\xD7%\xA3\xAC\xD3\xC3\xCA\xB1 %",
        {Number(saved), Number(failed), which, DurationText(taken)});
}

Text ParseRunningText(int found, int linked) {
    // 正在解析：已找到 % 首歌曲，已获取 % 首的下载链接
    return Fill(
        "\xD5\xFD\xD4\xDA\xBD\xE2\xCE\xF6\xA3\xBA\xD2\xD1\xD5\xD2\xB5\xBD % \xCA\xD7\xB8\xE8\xC7"
        "\xFA\xA3\xAC\xD2\xD1\xBB\xF1\xC8\xA1 % \xCA\xD7\xB5\xC4\xCF\xC2\xD4\xD8\xC1\xB4\xBD\xD3",
        {Number(found), Number(linked)});
}

// With no songs found, withoutLink is ignored and the fixed no-songs text is returned.
Text ParseDoneText(int found, int withoutLink) {
    if (found <= 0) {
        return Text(kParseNoSongsText);
    }
    // ，其中 % 首没有找到下载链接
    const Text which = withoutLink > 0 ? Fill(
                                             "\xA3\xAC\xC6\xE4\xD6\xD0 % \xCA\xD7\xC3\xBB\xD3"
                                             "\xD0\xD5\xD2\xB5\xBD\xCF\xC2\xD4\xD8\xC1\xB4\xBD\xD3",
                                             {Number(withoutLink)})
                                       : Text();
    // 解析完成：共 % 首歌曲%
    return Fill("\xBD\xE2\xCE\xF6\xCD\xEA\xB3\xC9\xA3\xBA\xB9\xB2 % \xCA\xD7\xB8\xE8\xC7\xFA%",
                {Number(found), which});
}

}  // namespace melvara::app
