#include "app/download_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "app/notices.h"

namespace melvara::app {
namespace {

TEST(DownloadFolder, TakenAsTypedTrimmedWithHomeExpanded) {
    const QString home = QStringLiteral("/home/user");
    const struct {
        QString typed;
        std::string path;
    } cases[] = {
        {QStringLiteral("/music/mp3/"), "/music/mp3/"},
        {QStringLiteral("  /music/mp3 \t"), "/music/mp3"},
        {QStringLiteral(u"\u3000/music\u3000"), "/music"},  // full-width blanks too
        {QStringLiteral("relative/dir"), "relative/dir"},
        {QStringLiteral("~"), "/home/user"},
        {QStringLiteral("~/Music"), "/home/user/Music"},
        {QStringLiteral(" ~/Music "), "/home/user/Music"},
        {QStringLiteral("~other/Music"), "~other/Music"},  // another user's home: not guessed
        {QStringLiteral("/a/~/b"), "/a/~/b"},
        {QStringLiteral(u"søren/한국/🎵"), "søren/한국/🎵"},  // kept, not made '?'
        {QStringLiteral(u"/tmp/a b/ c "), "/tmp/a b/ c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const DownloadFolder folder = ResolveDownloadFolder(c.typed, home);
        EXPECT_EQ(folder.path, c.path);
        EXPECT_TRUE(folder.refusal.empty());
    }
}

TEST(DownloadFolder, RefusedWhenNoFolderCouldMatchIt) {
    const QString home = QStringLiteral("/home/user");
    const QChar lone(static_cast<char16_t>(0xD800));
    const struct {
        QString typed;
        QString home;
        std::string_view refusal;
    } cases[] = {
        {QString(), home, kFolderEmptyNotice},
        {QStringLiteral(" \t "), home, kFolderEmptyNotice},
        {QStringLiteral("/music/") + lone, home, kFolderInvalidNotice},
        {QStringLiteral("/mu") + QChar(u'\0') + QStringLiteral("sic"), home, kFolderInvalidNotice},
        {QStringLiteral("~/Music"), QString(), kFolderInvalidNotice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const DownloadFolder folder = ResolveDownloadFolder(c.typed, c.home);
        EXPECT_EQ(folder.path, "");
        EXPECT_EQ(folder.refusal, c.refusal);
    }
}

}  // namespace
}  // namespace melvara::app
