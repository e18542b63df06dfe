#pragma once

// What the program tells the user in a message box (GBK), all in one place.

#include <string_view>

#include "http/fetch_error.h"
#include "text/text_types.h"

namespace melvara::app {

inline constexpr std::string_view kNoticeTitle = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";  // 温馨提示

// 您还没有获取歌曲列表
inline constexpr std::string_view kEmptyListNotice =
    "\xC4\xFA\xBB\xB9\xC3\xBB\xD3\xD0\xBB\xF1\xC8\xA1\xB8\xE8\xC7\xFA\xC1\xD0\xB1\xED";
// 歌单还在解析中，请等解析完成后再下载
inline constexpr std::string_view kParseRunningNotice =
    "\xB8\xE8\xB5\xA5\xBB\xB9\xD4\xDA\xBD\xE2\xCE\xF6\xD6\xD0\xA3\xAC\xC7\xEB\xB5\xC8\xBD\xE2\xCE"
    "\xF6\xCD\xEA\xB3\xC9\xBA\xF3\xD4\xD9\xCF\xC2\xD4\xD8";
// 歌曲正在下载中，请等这一轮下载完成后再点击
inline constexpr std::string_view kDownloadRunningNotice =
    "\xB8\xE8\xC7\xFA\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xD6\xD0\xA3\xAC\xC7\xEB\xB5\xC8\xD5\xE2\xD2"
    "\xBB\xC2\xD6\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9\xBA\xF3\xD4\xD9\xB5\xE3\xBB\xF7";
// 请先填写歌曲下载目录
inline constexpr std::string_view kFolderEmptyNotice =
    "\xC7\xEB\xCF\xC8\xCC\xEE\xD0\xB4\xB8\xE8\xC7\xFA\xCF\xC2\xD4\xD8\xC4\xBF\xC2\xBC";
// 歌曲下载目录无法使用：路径中含有无效字符
inline constexpr std::string_view kFolderInvalidNotice =
    "\xB8\xE8\xC7\xFA\xCF\xC2\xD4\xD8\xC4\xBF\xC2\xBC\xCE\xDE\xB7\xA8\xCA\xB9\xD3\xC3\xA3\xBA\xC2"
    "\xB7\xBE\xB6\xD6\xD0\xBA\xAC\xD3\xD0\xCE\xDE\xD0\xA7\xD7\xD6\xB7\xFB";

// 歌单解析失败：页面内容无法解析
inline constexpr std::string_view kPlaylistUnreadableNotice =
    "\xB8\xE8\xB5\xA5\xBD\xE2\xCE\xF6\xCA\xA7\xB0\xDC\xA3\xBA\xD2\xB3\xC3\xE6\xC4\xDA\xC8"
    "\xDD\xCE\xDE\xB7\xA8\xBD\xE2\xCE\xF6";

// Why a fetch failed, in a few words: 无法连接, 证书验证失败, 连接超时, 页面过大,
// 服务器返回错误, or 网络错误 for anything else.
std::string_view FetchFailureReason(http::FetchError error);

// "歌单获取失败：" + the reason.
Text PlaylistFailureNotice(http::FetchError error);

class WindowControls;

// The notice box of window's: text under kNoticeTitle with a warning icon and
// one OK button; returns once it is answered.
void ShowNotice(const WindowControls& window, std::string_view text);

}  // namespace melvara::app
