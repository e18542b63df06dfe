/*
 * Checks which fetch results count as a playlist failure and which notice each one gives, for a
 * set of HTTP statuses paired with fetch errors.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/notices.h"
#include "app/playlist_job.h"
#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

using http::FetchError;

TEST(PlaylistFailure, SaysWhyThePageGaveNothingToParse) {
    // A fetch error wins over the status: {200, TooLarge} gives the page-too-large notice. With no
    // error, 2xx means no failure, status 0 means a network error, and any other status means a
    // server error.
    const struct {
        int status;
        FetchError error;
        std::optional<std::string> notice;  // UTF-8
    } cases[] = {
        {200, FetchError::None, std::nullopt},
        {204, FetchError::None, std::nullopt},
        {0, FetchError::None, "歌单获取失败：网络错误"},
        {404, FetchError::None, "歌单获取失败：服务器返回错误"},
        {500, FetchError::None, "歌单获取失败：服务器返回错误"},
        {301, FetchError::None, "歌单获取失败：服务器返回错误"},
        {0, FetchError::CannotConnect, "歌单获取失败：无法连接"},
        {0, FetchError::CertificateRejected, "歌单获取失败：证书验证失败"},
        {0, FetchError::Stalled, "歌单获取失败：连接超时"},
        {200, FetchError::TooLarge, "歌单获取失败：页面过大"},
        {404, FetchError::BadStatus, "歌单获取失败：服务器返回错误"},
        {200, FetchError::Incomplete, "歌单获取失败：网络错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::optional<FetchError> failure = PlaylistFetchFailure(c.status, c.error);
        ASSERT_EQ(failure.has_value(), c.notice.has_value());
        if (failure) {
            // The notice comes back in GBK and is converted to UTF-8 to match the expected text.
            EXPECT_EQ(platform::GbkToUtf8(PlaylistFailureNotice(*failure)), *c.notice);
        }
    }
}

}  // namespace
}  // namespace melvara::app
