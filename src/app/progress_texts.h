#pragma once

// What the song list's status column and the window's status bar say while a
// job runs and once it has ended (GBK). Pure text: the counts come from the
// jobs' progress (job_progress.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text_types.h"

namespace melvara::app {

// 正在获取歌单…
inline constexpr std::string_view kParseFetchingText =
    "\xD5\xFD\xD4\xDA\xBB\xF1\xC8\xA1\xB8\xE8\xB5\xA5\xA1\xAD";
// 页面中没有找到歌曲
inline constexpr std::string_view kParseNoSongsText =
    "\xD2\xB3\xC3\xE6\xD6\xD0\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xB8\xE8\xC7\xFA";

// 1023 B, 512 KB, 3.2 MB, 512 MB, 1.5 GB (multiples of 1024; a decimal
// below 100 of the unit).
Text ByteSizeText(std::uint64_t bytes);
// 2.5秒 under ten seconds, then 45秒, 1分12秒, 1小时0分5秒.
Text DurationText(std::chrono::milliseconds duration);

// A row being downloaded, short enough for the status column's 60 pixels:
// 下载中 before the first byte, then 37% when the length is known, 3.2 MB
// when it is not (or the body outgrows it).
Text RowProgressText(std::uint64_t received, std::optional<std::uint64_t> total);

// 正在下载：已完成 12 首，失败 1 首，剩余 30 首，2.4 MB/s
Text DownloadRunningText(int saved, int failed, int left, double bytesPerSecond);
// 下载完成：成功 40 首，失败 3 首，用时 1分12秒; failed counts the rows
// without a link too, which "（其中 1 首没有链接）" after it then names.
Text DownloadDoneText(int saved, int failed, int withoutLink, std::chrono::milliseconds taken);

// 正在解析：已找到 40 首歌曲，已获取 25 首的下载链接
Text ParseRunningText(int found, int linked);
// 解析完成：共 40 首歌曲, with "，其中 2 首没有找到下载链接" when some have
// none; kParseNoSongsText when the page held no songs. A page that could not
// be fetched says so as its notice does (PlaylistFailureNotice).
Text ParseDoneText(int found, int withoutLink);

}  // namespace melvara::app
