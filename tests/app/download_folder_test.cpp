/*
 * Checks ResolveDownloadFolder, which turns the UTF-16 text typed in the folder box and a home
 * directory into either a UTF-8 path or a refusal notice. One table covers input taken as typed;
 * the other covers input refused with the empty or invalid notice and an empty path.
 */
#include "app/download_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "app/notices.h"
#include "text/unicode.h"

namespace melvara::app {
namespace {

// Converts to UTF-8 only so that SCOPED_TRACE can print which case failed.
std::string Utf8(const std::u16string& text) {
    std::string out;
    text::EncodeUtf8(text, out);
    return out;
}

// Only the ends are trimmed, so the blanks inside "/tmp/a b/ c" stay. "~" is expanded only when it
// stands alone or is followed by "/" at the start.
TEST(DownloadFolder, TakenAsTypedTrimmedWithHomeExpanded) {
    const std::string home = "/home/user";
    const struct {
        std::u16string typed;
        std::string path;
    } cases[] = {
        {u"/music/mp3/", "/music/mp3/"},
        {u"  /music/mp3 \t", "/music/mp3"},
        {u"\u3000/music\u3000", "/music"},            // full-width blanks too
        {u"\u00A0\u2003/music\u205F\r\n", "/music"},  // and every other Unicode blank
        {u"relative/dir", "relative/dir"},
        {u"~", "/home/user"},
        {u"~/Music", "/home/user/Music"},
        {u" ~/Music ", "/home/user/Music"},
        {u"~other/Music", "~other/Music"},  // another user's home: not guessed
        {u"/a/~/b", "/a/~/b"},
        {u"søren/한국/🎵", "søren/한국/🎵"},  // kept, not made '?'
        {u"/tmp/a b/ c ", "/tmp/a b/ c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        const DownloadFolder folder = ResolveDownloadFolder(c.typed, home);
        EXPECT_EQ(folder.path, c.path);
        EXPECT_TRUE(folder.refusal.empty());
    }
}

TEST(DownloadFolder, RefusedWhenNoFolderCouldMatchIt) {
    const std::string home = "/home/user";
    // A high surrogate with no low surrogate after it has no UTF-8 form, so any path holding one
    // is refused as invalid rather than altered.
    const std::u16string lone(1, char16_t{0xD800});
    const struct {
        std::u16string typed;
        std::string home;
        std::string_view refusal;
    } cases[] = {
        {u"", home, kFolderEmptyNotice},
        {u" \t ", home, kFolderEmptyNotice},
        {std::u16string(u"/music/") + lone, home, kFolderInvalidNotice},
        {std::u16string(u"/mu") + u'\0' + u"sic", home, kFolderInvalidNotice},
        {u"~/Music", "", kFolderInvalidNotice},
        {u"/music/" + lone + u"/x", home, kFolderInvalidNotice},
        {u"/music/\xDC00", home, kFolderInvalidNotice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        const DownloadFolder folder = ResolveDownloadFolder(c.typed, c.home);
        EXPECT_EQ(folder.path, "");
        EXPECT_EQ(folder.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace melvara::app
