/*
 * Maps fetch errors to short GBK reasons, builds the playlist failure notice from one, and shows
 * any notice under the shared title.
 */
#include "app/notices.h"

#include "app/window_controls.h"

namespace melvara::app {

std::string_view FetchFailureReason(http::FetchError error) {
    switch (error) {
        case http::FetchError::CannotConnect:
            return "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3";  // 无法连接
        case http::FetchError::CertificateRejected:
            return "\xD6\xA4\xCA\xE9\xD1\xE9\xD6\xA4\xCA\xA7\xB0\xDC";  // 证书验证失败
        case http::FetchError::Stalled:
            return "\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1";  // 连接超时
        case http::FetchError::TooLarge:
            return "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3";  // 页面过大
        case http::FetchError::BadStatus:
            return "\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8\xB4\xED\xCE\xF3";  // 服务器返回错误
        // FetchError::None and every error not listed above fall through to the generic reason.
        default:
            break;  // nothing more telling to say than that the network failed
    }
    return "\xCD\xF8\xC2\xE7\xB4\xED\xCE\xF3";  // 网络错误
}

Text PlaylistFailureNotice(http::FetchError error) {
    // The prefix is a plain character array, so the reason is made a Text for the sum to be a
    // Text.
    return "\xB8\xE8\xB5\xA5\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xBA" +  // 歌单获取失败：
           Text(FetchFailureReason(error));
}

void ShowNotice(const WindowControls& window, std::string_view text) {
    // Every notice goes out under the same title; only the text differs.
    window.ShowNotice(kNoticeTitle, text);
}

}  // namespace melvara::app
