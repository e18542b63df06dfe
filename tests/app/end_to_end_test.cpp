// Both jobs end to end: the real window on the offscreen platform, its buttons
// clicked, against the demo music site on 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/download_pool.h"
#include "app/job_hooks.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "demo_site/demo_site.h"
#include "demo_site/mp3_body.h"
#include "demo_site/site_pages.h"
#include "platform/files/song_file_writer.h"
#include "platform/process/exit_routines.h"
#include "threadpool/thread_pool.h"

#include "jobs_fixture.h"
#include "refusable_automation.h"

namespace melvara::app {
namespace {

using namespace jobs_test;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tools::Mp3Behaviour;
using tools::PageEncoding;
using tools::Song;

// Reads the whole file as raw bytes. A path that cannot be opened yields an empty string, because
// the stream then gives no characters.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of this statement, so the bytes are on disk before the
// caller's next step.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// File name (UTF-8) -> contents, for every entry of the folder ("" for a folder).
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    // A std::map makes comparison with an expected map independent of the order the directory
    // lists entries in. directory_iterator throws when the folder does not exist.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] =
            entry.is_directory() ? std::string() : ReadFile(entry.path());
    }
    return files;
}

// Comparing names alone first gives a short failure message before the full contents, which can be
// whole songs, are compared.
std::set<std::string> NamesOf(const std::map<std::string, std::string>& files) {
    std::set<std::string> names;
    for (const auto& entry : files) {
        names.insert(entry.first);
    }
    return names;
}

// Repeats whole units, so repeating a multi-byte character always gives valid UTF-8.
std::string Repeat(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// One song of the main playlist and what should become of it.
struct Expected {
    Song song;
    // The status cell text the row must show once the download has ended: kDone, kFailed or
    // kNoLink.
    QString status;
    std::optional<std::string> file;  // file name (UTF-8) when a file is written
};

// Row N of the parsed list is matched against entry N. Order therefore matters, for example the
// second song named 甜蜜蜜 is the one that gets its id appended.
std::vector<Expected> MainPlaylist() {
    std::vector<Expected> list;
    const auto add = [&list](Song song, QString status, std::optional<std::string> file) {
        list.push_back({std::move(song), std::move(status), std::move(file)});
    };
    add(MakeSong("s01", "月亮代表我的心", 300 * 1024), kDone, "月亮代表我的心.mp3");
    // Each slash, which cannot be part of a file name, becomes an underscore.
    add(MakeSong("s02", "AC/DC Back/In Black"), kDone, "AC_DC Back_In Black.mp3");
    // A name of only dots would name a directory, so it becomes "_".
    add(MakeSong("s03", ".."), kDone, "_.mp3");
    add(MakeSong("s04", "甜蜜蜜", 100 * 1024), kDone, "甜蜜蜜.mp3");
    // The second song with a name already taken gets its id in parentheses.
    add(MakeSong("s05", "甜蜜蜜", 120 * 1024), kDone, "甜蜜蜜 (s05).mp3");
    Song caps = MakeSong("s06", "大写 CAPS");
    caps.capitalLink = true;
    add(caps, kDone, "大写 CAPS.mp3");
    Song gbk = MakeSong("s07", "小城故事");
    // The song's page is served in GBK rather than UTF-8, and the name must still come out right.
    gbk.pageEncoding = PageEncoding::Gbk;
    add(gbk, kDone, "小城故事.mp3");
    Song noLink = MakeSong("s08", "没有链接");
    // No mp3 link on the download page: the row shows kNoLink and nothing is fetched for it.
    noLink.mp3Links = 0;
    add(noLink, kNoLink, std::nullopt);
    Song twoLinks = MakeSong("s09", "两个链接");
    // With two links the row still ends Done. The test's last check shows one of the two paths is
    // never requested.
    twoLinks.mp3Links = 2;
    add(twoLinks, kDone, "两个链接.mp3");
    Song missing = MakeSong("s10", "找不到");
    missing.mp3 = Mp3Behaviour::NotFound;
    add(missing, kFailed, std::nullopt);
    Song dropped = MakeSong("s11", "断线", 256 * 1024);
    // The server drops the connection part-way through the body, so the row must fail and leave no
    // partial file.
    dropped.mp3 = Mp3Behaviour::DropMidBody;
    add(dropped, kFailed, std::nullopt);
    Song slow = MakeSong("s12", "慢歌", 512 * 1024);
    // Slow delivery keeps this download running while the others complete.
    slow.chunkDelay = 40ms;
    add(slow, kDone, "慢歌.mp3");
    // The site sends the name HTML-escaped, and the file name keeps the escaped form as it was
    // shown in the list.
    add(MakeSong("s13", "Tom & Jerry <live>"), kDone, "Tom &amp; Jerry &lt;live&gt;.mp3");
    Song noPage = MakeSong("s14", "没有下载页");
    noPage.downloadPageFound = false;
    add(noPage, kNoLink, std::nullopt);
    // 83 of these three-byte characters plus ".mp3" come to 249 + 4 = 253 bytes.
    add(MakeSong("s15", Repeat("长", 100)), kDone, Repeat("长", 83) + ".mp3");
    // A zero-length body counts as a failure, not as an empty song file.
    Song empty = MakeSong("s16", "空的", 0);
    add(empty, kFailed, std::nullopt);
    add(MakeSong("s17", "（纯音乐）Ｆｕｌｌ"), kDone, "（纯音乐）Ｆｕｌｌ.mp3");
    add(MakeSong("s18", "Yesterday Once More"), kDone, "Yesterday Once More.mp3");
    Song gbk2 = MakeSong("s19", "夜来香", 200 * 1024);
    gbk2.pageEncoding = PageEncoding::Gbk;
    add(gbk2, kDone, "夜来香.mp3");
    // The tab becomes an underscore, as the slashes do.
    add(MakeSong("s20", "tab\there"), kDone, "tab_here.mp3");
    return list;
}

TEST_F(JobsTest, ParsesAndDownloadsAWholePlaylist) {
    const std::vector<Expected> expected = MainPlaylist();
    std::vector<Song> catalogue;
    for (const auto& e : expected) {
        catalogue.push_back(e.song);
    }
    StartSite(catalogue);
    OpenWindow();
    EXPECT_EQ(Widgets().UrlBox()->text(), U(site_->PlaylistUrl()));
    // Three levels that do not exist yet show that the download creates the whole folder chain.
    const fs::path folder = temp_.path() / "several" / "levels" / "deep";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    // Three workers for twenty songs, so workers take several tasks each.
    SetBox(Widgets().ThreadCountBox(), QStringLiteral("3"));

    ClickParseAndWait();
    ASSERT_EQ(Rows(), static_cast<int>(expected.size()));
    // Parsing requests one download page per song, including the songs that end with no link.
    EXPECT_EQ(site_->Counts().downloadPages, expected.size());
    for (int row = 0; row < Rows(); ++row) {
        const Song& song = expected[row].song;
        SCOPED_TRACE(song.id);
        EXPECT_EQ(Cell(row, kColumnNumber), QString::number(row + 1));
        EXPECT_EQ(Cell(row, kColumnName), U(tools::EscapeHtml(song.name)));
        EXPECT_EQ(Cell(row, kColumnSongId), U(song.id));
        // A row without a usable link shows the placeholder link instead.
        const bool hasLink = song.mp3Links > 0 && song.downloadPageFound;
        EXPECT_EQ(Cell(row, kColumnLink),
                  hasLink ? LinkOf(song.id) : QStringLiteral("https://mp3.mp3"));
        EXPECT_EQ(Cell(row, kColumnStatus), QString());
    }

    ClickDownloadAndWait();
    // Every song with a link has a file of its own, whole; nothing else is
    // in the folder (no temporary, no partial file).
    std::map<std::string, std::string> want;
    for (int row = 0; row < Rows(); ++row) {
        const Expected& e = expected[row];
        SCOPED_TRACE(e.song.id);
        EXPECT_EQ(Cell(row, kColumnStatus), e.status);
        if (e.file) {
            want[*e.file] = tools::Mp3Body(e.song);
        }
    }
    // Exact equality fails on any extra file, such as a leftover temporary or partial song.
    EXPECT_EQ(FolderContents(folder), want);
    // Nothing was fetched for rows without a link.
    EXPECT_EQ(site_->RequestsFor(tools::Mp3Path("s08", false)), 0u);
    EXPECT_EQ(site_->RequestsFor(tools::Mp3Path("s09", true)), 0u);
}

// Files that already carry the names the failing songs would get must survive untouched. The
// successful song replaces its longer predecessor, and the equality check shows no trailing bytes
// of the old file remain.
TEST_F(JobsTest, FailedDownloadsLeaveEarlierFilesAlone) {
    Song missing = MakeSong("f1", "missing");
    missing.mp3 = Mp3Behaviour::NotFound;
    Song dropped = MakeSong("f2", "dropped", 200 * 1024);
    dropped.mp3 = Mp3Behaviour::DropMidBody;
    Song empty = MakeSong("f3", "empty", 0);
    Song fine = MakeSong("f4", "fine", 100 * 1024);
    StartSite({missing, dropped, empty, fine});
    OpenWindow();
    const fs::path folder = temp_.path() / "songs";
    fs::create_directories(folder);
    for (const char* name : {"missing", "dropped", "empty"}) {
        WriteFile(folder / (std::string(name) + ".mp3"), "earlier download");
    }
    WriteFile(folder / "fine.mp3", std::string(300 * 1024, 'x'));  // longer than the new song
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));

    ClickParseAndWait();
    ASSERT_EQ(Rows(), 4);
    ClickDownloadAndWait();
    EXPECT_EQ(Cell(0, kColumnStatus), kFailed);
    EXPECT_EQ(Cell(1, kColumnStatus), kFailed);
    EXPECT_EQ(Cell(2, kColumnStatus), kFailed);
    EXPECT_EQ(Cell(3, kColumnStatus), kDone);
    const std::map<std::string, std::string> want = {
        {"missing.mp3", "earlier download"},
        {"dropped.mp3", "earlier download"},
        {"empty.mp3", "earlier download"},
        {"fine.mp3", tools::Mp3Body(fine)},
    };
    EXPECT_EQ(FolderContents(folder), want);
}

// MELVARA_MAX_SONG_BYTES sets the cap at 100000. A 100000-byte song is written and a 100001-byte
// one fails, so a song exactly at the cap passes.
TEST_F(JobsTest, SongsOverTheSizeCapFailAndLeaveNoFile) {
    const Song small = MakeSong("m1", "small", 64 * 1024);
    const Song atCap = MakeSong("m2", "at cap", 100000);
    const Song overCap = MakeSong("m3", "over cap", 100001);
    const Song large = MakeSong("m4", "large", 400 * 1024);
    StartSite({small, atCap, overCap, large});
    setenv("MELVARA_MAX_SONG_BYTES", "100000", 1);
    OpenWindow();
    const fs::path folder = temp_.path() / "songs";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 4);
    ClickDownloadAndWait();
    // Removed again so the setting does not reach later tests in this process.
    unsetenv("MELVARA_MAX_SONG_BYTES");

    const QString statuses[] = {kDone, kDone, kFailed, kFailed};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Cell(row, kColumnStatus), statuses[row]) << row;
    }
    const std::map<std::string, std::string> want = {
        {"small.mp3", tools::Mp3Body(small)},
        {"at cap.mp3", tools::Mp3Body(atCap)},
    };
    EXPECT_EQ(FolderContents(folder), want);
}

// Download with no parsed rows only shows a warning. The pool stays Stopped, the typed folder is
// not created, and no mp3 is requested.
TEST_F(JobsTest, EmptyListShowsTheMessageAndStartsNothing) {
    StartSite({MakeSong("e1", "one")});
    OpenWindow();
    const fs::path folder = temp_.path() / "not" / "made";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));

    const std::optional<Notice> seen = ClickDownloadForNotice();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, QStringLiteral(u"您还没有获取歌曲列表"));
    EXPECT_EQ(seen->title, QStringLiteral(u"温馨提示"));
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(DownloadPool()->GetState(), threadpool::PoolState::Stopped);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(site_->Counts().mp3s, 0u);
}

TEST_F(JobsTest, ThreadCountBoxSetsTheWorkersOfAFreshPool) {
    StartSite({MakeSong("c1", "one"), MakeSong("c2", "two")});
    OpenWindow();
    SetBox(Widgets().FolderBox(), QString::fromStdString((temp_.path() / "songs").string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 2);

    // Text the box cannot read, 0 and negatives give 1 worker. A full-width digit is read as 5,
    // and leading digits before other text count.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("0"), 1},     {QString(), 1},
        {QStringLiteral("abc"), 1},   {QStringLiteral(u"５"), 5},
        {QStringLiteral(u" －2"), 1}, {QStringLiteral("3 threads"), 3},
    };
    for (const auto& [text, workers] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Each pass uses a fresh pool, so the box's value is what Create receives.
        ReleaseDownloadPool();
        InstallCountedPool();
        SetBox(Widgets().ThreadCountBox(), text);
        for (int row = 0; row < Rows(); ++row) {
            // Clearing the statuses makes the Done checks below reflect this pass's own downloads.
            Widgets().SongList()->topLevelItem(row)->setText(kColumnStatus, QString());
        }
        ClickDownload();
        // Read right after the click, while the pool is still running its workers.
        EXPECT_EQ(DownloadPool()->ThreadCount(), workers);
        ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
        EXPECT_EQ(Cell(0, kColumnStatus), kDone);
        EXPECT_EQ(Cell(1, kColumnStatus), kDone);
    }
}

TEST_F(JobsTest, DownloadClicksDuringAJobAreRefusedWithANotice) {
    Song slow = MakeSong("d1", "slow", 1024 * 1024);
    slow.chunkDelay = 80ms;  // over a second: still running when the second click comes
    std::vector<Song> songs = {slow};
    for (int i = 2; i <= 8; ++i) {
        const std::string number = std::to_string(i);  // see SecondParseClickEndsTheEarlierJob
        songs.push_back(MakeSong("d" + number, "song " + number));
    }
    StartSite(songs);
    OpenWindow();
    const fs::path folder = temp_.path() / "songs";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    SetBox(Widgets().ThreadCountBox(), QStringLiteral("2"));

    // While the parse runs, even before its first row.
    QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton);
    std::optional<Notice> notice = ClickDownloadForNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, QStringLiteral(u"歌单还在解析中，请等解析完成后再下载"));
    EXPECT_EQ(notice->title, QStringLiteral(u"温馨提示"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() >= 3; }, kWaitMs));
    // The parse may already be over once three rows are in, so the second check is made only while
    // it still runs.
    if (ParseJobsRunning() > 0) {
        notice = ClickDownloadForNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, QStringLiteral(u"歌单还在解析中，请等解析完成后再下载"));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return ParseJobsRunning() == 0; }, kWaitMs));
    ASSERT_EQ(Rows(), 8);
    // Parsing requests no mp3 at all.
    EXPECT_EQ(site_->Counts().mp3s, 0u);
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_EQ(Cell(row, kColumnLink), LinkOf(songs[row].id)) << row;
    }

    // While the download runs: the second click fetches nothing.
    ClickDownload();
    // The slow first song keeps the pool Running when the second click comes.
    ASSERT_EQ(DownloadPool()->GetState(), threadpool::PoolState::Running);
    // A new thread count typed mid-run must not change anything; the later round still has 2
    // workers.
    SetBox(Widgets().ThreadCountBox(), QStringLiteral("7"));
    notice = ClickDownloadForNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, QStringLiteral(u"歌曲正在下载中，请等这一轮下载完成后再点击"));
    ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));

    std::map<std::string, std::string> want;
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_EQ(Cell(row, kColumnStatus), kDone);
        // Each mp3 is requested exactly once, so the refused click started nothing.
        EXPECT_EQ(site_->RequestsFor(tools::Mp3Path(songs[row].id, false)), 1u);
        want[songs[row].name + ".mp3"] = tools::Mp3Body(songs[row]);
    }
    EXPECT_EQ(FolderContents(folder), want);

    // Once it has ended, a click starts another round on the same workers.
    ClickDownloadAndWait();
    // The pool of the first round is reused with its 2 workers, not the 7 typed later.
    EXPECT_EQ(DownloadPool()->ThreadCount(), 2);
    for (int row = 0; row < Rows(); ++row) {
        // The second round requests every song again.
        EXPECT_EQ(site_->RequestsFor(tools::Mp3Path(songs[row].id, false)), 2u);
    }
    EXPECT_EQ(FolderContents(folder), want);
}

TEST_F(JobsTest, EveryRowGetsAFileOfItsOwnNamedTheSameOnEveryRun) {
    // The first holder of a cleaned name keeps it plain, and later ones get their id. n02 clashes
    // with n01 once the slash becomes "_", n06 with n05's "_", and n09 with n08 because names
    // differing only in case clash. For n11, 81 three-byte characters plus " (n11)" and ".mp3"
    // give 243 + 6 + 4 = 253 bytes.
    const struct {
        Song song;
        std::string file;
    } cases[] = {
        {MakeSong("n01", "春风/秋雨"), "春风_秋雨.mp3"},
        {MakeSong("n02", "春风_秋雨"), "春风_秋雨 (n02).mp3"},
        {MakeSong("n03", "甜蜜蜜"), "甜蜜蜜.mp3"},
        {MakeSong("n04", "甜蜜蜜"), "甜蜜蜜 (n04).mp3"},
        {MakeSong("n05", "."), "_.mp3"},
        {MakeSong("n06", ".."), "_ (n06).mp3"},
        {MakeSong("n07", ""), "_ (n07).mp3"},
        {MakeSong("n08", "Hello"), "Hello.mp3"},
        {MakeSong("n09", "HELLO"), "HELLO (n09).mp3"},
        {MakeSong("n10", Repeat("长", 90)), Repeat("长", 83) + ".mp3"},
        {MakeSong("n11", Repeat("长", 90) + "二"), Repeat("长", 81) + " (n11).mp3"},
        {MakeSong("n12", "甜蜜蜜 (n04)"), "甜蜜蜜 (n04) (n12).mp3"},
    };
    std::vector<Song> catalogue;
    std::map<std::string, std::string> want;
    for (const auto& c : cases) {
        catalogue.push_back(c.song);
        want[c.file] = tools::Mp3Body(c.song);
    }
    // Guards the table: two cases with the same expected file would collapse into one map entry.
    ASSERT_EQ(want.size(), std::size(cases));
    StartSite(catalogue);
    OpenWindow();
    const fs::path folder = temp_.path() / "songs";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), static_cast<int>(std::size(cases)));

    // A second run must produce the same names rather than treat the first run's files as clashes.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ClickDownloadAndWait();
        for (int row = 0; row < Rows(); ++row) {
            EXPECT_EQ(Cell(row, kColumnStatus), kDone) << row;
        }
        const auto files = FolderContents(folder);
        EXPECT_EQ(NamesOf(files), NamesOf(want));
        // Compared with == so that a mismatch does not print whole song bodies.
        EXPECT_TRUE(files == want) << "contents differ";
    }
}

TEST_F(JobsTest, SongsGoIntoExactlyTheFolderTyped) {
    const Song song = MakeSong("f1", "one");
    StartSite({song});
    OpenWindow();
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 1);
    const fs::path home = temp_.path() / "home";
    fs::create_directories(home);
    // HOME is pointed at a test folder so that "~" expands somewhere known and empty.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    const fs::path base = temp_.path() / "typed";
    const struct {
        QString typed;
        fs::path folder;
    } cases[] = {
        {U("  " + (base / "spaced").string() + " \t"), base / "spaced"},
        {QStringLiteral("~"), home},
        {QStringLiteral("~/music"), home / "music"},
        {U((base / "søren/한국/🎵").string()), base / "søren/한국/🎵"},
        {U((base / "søren/한국/🎶").string()), base / "søren/한국/🎶"},
    };
    const std::map<std::string, std::string> want = {{"one.mp3", tools::Mp3Body(song)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared so that each pass's Done comes from its own download.
        Widgets().SongList()->topLevelItem(0)->setText(kColumnStatus, QString());
        SetBox(Widgets().FolderBox(), c.typed);
        ClickDownloadAndWait();
        EXPECT_EQ(Cell(0, kColumnStatus), kDone);
        EXPECT_EQ(FolderContents(c.folder), want);
    }
    // No folder named after a garbled path, none below a literal "~" or " ".
    EXPECT_EQ(FolderContents(base / "søren"), (std::map<std::string, std::string>{{"한국", ""}}));
    EXPECT_FALSE(fs::exists(fs::current_path() / "~"));

    // An empty box: a notice, and nothing is fetched or written anywhere.
    const std::size_t fetched = site_->Counts().mp3s;
    // Both an empty and a blank box must give the notice before anything is fetched.
    for (const QString& typed : {QString(), QStringLiteral(" \t ")}) {
        SetBox(Widgets().FolderBox(), typed);
        const std::optional<Notice> notice = ClickDownloadForNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, QStringLiteral(u"请先填写歌曲下载目录"));
        EXPECT_EQ(notice->title, QStringLiteral(u"温馨提示"));
    }
    // No new mp3 request was made by the refused clicks.
    EXPECT_EQ(site_->Counts().mp3s, fetched);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(JobsTest, APlaylistThatCannotBeFetchedLeavesTheListEmptyAndSaysWhy) {
    StartSite({MakeSong("l1", "one")});
    OpenWindow();
    const struct {
        QString url;
        QString text;
    } cases[] = {
        {U("https://" + site_->SiteHost() + "/no/such/page.htm"),
         QStringLiteral(u"歌单获取失败：服务器返回错误")},
        // Nothing listens on port 1.
        {QStringLiteral("https://127.0.0.1:1/laoge/500shou.htm"),
         QStringLiteral(u"歌单获取失败：")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        SetBox(Widgets().UrlBox(), c.url);
        const std::optional<Notice> notice =
            AnswerNotice([this] { QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton); },
                         [] { return ParseJobsRunning() == 0; });
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->text.startsWith(c.text)) << notice->text.toStdString();
        // The notice carries a reason after the fixed prefix, not the prefix alone.
        EXPECT_GT(notice->text.size(), QStringLiteral(u"歌单获取失败：").size());
        EXPECT_EQ(notice->title, QStringLiteral(u"温馨提示"));
        EXPECT_EQ(Rows(), 0);
    }
    // A failed playlist fetch never reaches the download pages.
    EXPECT_EQ(site_->Counts().downloadPages, 0u);
}

TEST_F(JobsTest, APlaylistPageTheSearchFailsOnLeavesTheListEmptyAndSaysWhy) {
    StartSite({MakeSong("r1", "one")});
    OpenWindow();
    // An engine that cannot be had fails the search as its match limit does.
    std::optional<Notice> notice;
    {
        // Held for the scope of the click, so the parse runs while no pattern engine can be
        // created.
        const melvara::doubles::RegExpCreationRefused refused;
        notice =
            AnswerNotice([this] { QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton); },
                         [] { return ParseJobsRunning() == 0; });
    }
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, QStringLiteral(u"歌单解析失败：页面内容无法解析"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(site_->Counts().downloadPages, 0u);
}

TEST_F(JobsTest, SecondParseClickEndsTheEarlierJob) {
    std::vector<Song> songs;
    for (int i = 1; i <= 12; ++i) {
        // Not "p" + std::to_string(i): GCC 12 at -O3 takes that insert into a
        // temporary for an overlapping copy (a false -Wrestrict).
        const std::string number = std::to_string(i);
        songs.push_back(MakeSong("p" + number, "歌 " + number));
    }
    StartSite(songs);
    OpenWindow();

    QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton);
    // The first job needs this thread for every row it writes, so while the
    // test does not process events it cannot get past the rows it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() >= 2; }, kWaitMs));
    // Recorded to bound how far the first job got before it was ended.
    const auto rowsOfFirstJob = static_cast<std::size_t>(Rows());
    QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton);
    // The second click clears the list at once, before the new job writes rows.
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return ParseJobsRunning() == 0; }, kWaitMs));

    ASSERT_EQ(Rows(), 12);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(Cell(row, kColumnNumber), QString::number(row + 1));
        EXPECT_EQ(Cell(row, kColumnName), U(songs[row].name));
        EXPECT_EQ(Cell(row, kColumnSongId), U(songs[row].id));
        EXPECT_EQ(Cell(row, kColumnLink), LinkOf(songs[row].id));
    }
    // The first job stopped at its next song instead of running to the end.
    EXPECT_EQ(site_->Counts().playlist, 2u);
    // The second job makes 12 download page requests, the first made one per row it had, and it
    // may have made one more before noticing it was ended.
    EXPECT_LE(site_->Counts().downloadPages, 12 + rowsOfFirstJob + 1);
}

TEST_F(JobsTest, PoolWithoutWorkersFailsTheRowsInsteadOfWaiting) {
    StartSite({MakeSong("w1", "one"), MakeSong("w2", "two")});
    // A starter that always refuses means no worker ever comes up, so Create returns false.
    OpenWindow(std::make_unique<threadpool::ThreadPool>(
        [](std::size_t, platform::ThreadRoutine, void*) { return false; }));
    SetBox(Widgets().FolderBox(), QString::fromStdString((temp_.path() / "songs").string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 2);

    ClickDownload();  // returns instead of waiting for workers that never come
    // Both rows fail at once instead of staying queued for workers that do not exist.
    EXPECT_EQ(Cell(0, kColumnStatus), kFailed);
    EXPECT_EQ(Cell(1, kColumnStatus), kFailed);
    EXPECT_EQ(site_->Counts().mp3s, 0u);
}

TEST_F(JobsTest, ClosingTheWindowMidDownloadEndsPromptly) {
    Song slow = MakeSong("x1", "slow", 2 * 1024 * 1024);
    slow.chunkDelay = 100ms;  // about three seconds for the whole song
    const Song fast1 = MakeSong("x2", "fast one");
    const Song fast2 = MakeSong("x3", "fast two");
    StartSite({slow, fast1, fast2});
    OpenWindow();
    const fs::path folder = temp_.path() / "songs";
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 3);

    ClickDownload();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits until the two fast songs are done and the slow one has been requested once, so
            // it is mid-transfer when the window closes.
            return Cell(1, kColumnStatus) == kDone && Cell(2, kColumnStatus) == kDone &&
                   site_->RequestsFor(tools::Mp3Path("x1", false)) == 1;
        },
        kWaitMs));
    ASSERT_FALSE(IsFinalStatus(Cell(0, kColumnStatus)));  // still on its way

    // What start-up does once the loop has ended: the window goes, then the
    // exit routines run.
    const auto start = std::chrono::steady_clock::now();
    Widgets().close();
    window_.reset();
    platform::RunExitRoutines();
    // A hang check: the exit routine gives writes in flight at most 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    const std::map<std::string, std::string> want = {
        {"fast one.mp3", tools::Mp3Body(fast1)},
        {"fast two.mp3", tools::Mp3Body(fast2)},
    };
    // The fast songs are kept and the slow song has no file, complete or temporary.
    EXPECT_EQ(FolderContents(folder), want);
    // Once the slow transfer ends, its task writes nothing: no song that looks
    // complete and no temporary file.
    site_.reset();
    ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
    EXPECT_EQ(FolderContents(folder), want);
}

// Nanoseconds on the monotonic clock. The comparison with the probe's closing_ns holds only if the
// probe reads the same clock.
long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

TEST_F(JobsTest, ProgramEndsPromptlyWhenClosedMidDownload) {
    Song slow = MakeSong("z1", "slow", 4 * 1024 * 1024);
    slow.chunkDelay = 100ms;  // over six seconds for the whole song
    const Song fast1 = MakeSong("z2", "fast one");
    const Song fast2 = MakeSong("z3", "fast two");
    StartSite({slow, fast1, fast2});
    const fs::path runDirectory = temp_.path() / "run";
    const fs::path folder = temp_.path() / "songs";
    fs::create_directories(runDirectory);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The probe runs the window in its own process and prints closing_ns when it closes it
    // mid-download.
    program.start(
        QStringLiteral(MELVARA_JOBS_EXIT_PROBE),
        {QString::fromStdString(runDirectory.string()), QString::fromStdString(folder.string())});
    ASSERT_TRUE(program.waitForFinished(kWaitMs));
    const long long endedNs = MonotonicNs();
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray output = program.readAllStandardOutput();
    const auto at = output.indexOf("closing_ns=");
    ASSERT_GE(at, 0) << output.toStdString();
    // 11 is the length of "closing_ns=", so the number starts right after it.
    const long long closingNs = output.mid(at + 11).trimmed().toLongLong();
    // Prompt means seconds, not a hang: the target of two seconds holds in a
    // release build; sanitizer builds on a busy machine get room.
    EXPECT_LT(endedNs - closingNs, 5000000000LL);
    std::printf("ended %.2f s after the window closed\n", (endedNs - closingNs) / 1e9);

    // The slow song never got written, not even in part.
    const std::map<std::string, std::string> want = {
        {"fast one.mp3", tools::Mp3Body(fast1)},
        {"fast two.mp3", tools::Mp3Body(fast2)},
    };
    EXPECT_EQ(FolderContents(folder), want);
}

std::size_t TemporariesIn(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Counts only names the song writer recognises as its own temporaries.
        count += platform::IsSongTemporaryName(entry.path().filename().string()) ? 1 : 0;
    }
    return count;
}

// Starts the probe that holds a song half written into folder; true once it is.
bool StartWritingProbe(
    QProcess& program, const fs::path& runDirectory, const fs::path& folder,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(MELVARA_JOBS_EXIT_PROBE),
                  {QString::fromStdString(runDirectory.string()),
                   QString::fromStdString(folder.string()), QStringLiteral("hold")});
    QByteArray output;
    // The "writing" line may arrive split over several reads, so output accumulates until it is
    // complete.
    while (!output.contains("writing\n")) {
        if (!program.waitForReadyRead(kWaitMs)) {
            // False when the probe produces no output within kWaitMs or has ended.
            return false;
        }
        output += program.readAllStandardOutput();
    }
    return true;
}

class KilledMidWriteTest : public JobsTest {
  protected:
    void SetUp() override {
        slow_ = MakeSong("k1", "slow", 4 * 1024 * 1024);
        slow_->chunkDelay = 100ms;  // over six seconds: still on its way when killed
        StartSite({*slow_, fast1_, fast2_});
        runDirectory_ = temp_.path() / "run";
        fs::create_directories(runDirectory_);
    }

    // Held in an optional so that it can be built and given its delay in SetUp, before the site
    // starts.
    std::optional<Song> slow_;
    const Song fast1_ = MakeSong("k2", "fast one");
    const Song fast2_ = MakeSong("k3", "fast two");
    fs::path runDirectory_;
};

TEST_F(KilledMidWriteTest, ASignalToEndRemovesTheSongInFlightAndEndsNormally) {
    const std::map<std::string, std::string> want = {
        {"fast one.mp3", tools::Mp3Body(fast1_)},
        {"fast two.mp3", tools::Mp3Body(fast2_)},
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path folder = temp_.path() / ("songs-" + std::to_string(signal));
        QProcess program;
        ASSERT_TRUE(StartWritingProbe(program, runDirectory_, folder));
        // Exactly one temporary shows the slow song is mid-write when the signal is sent.
        ASSERT_EQ(TemporariesIn(folder), 1u);

        ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(kWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // The program ends normally with 128 plus the signal number, after removing the temporary
        // of the song in flight.
        EXPECT_EQ(program.exitCode(), 128 + signal);
        // Only the two fast songs remain; the temporary is gone.
        EXPECT_EQ(FolderContents(folder), want);
    }
}

TEST_F(KilledMidWriteTest, WhatAKilledRunLeftGoesWhenTheNextDownloadStarts) {
    const fs::path folder = temp_.path() / "songs";
    {
        QProcess program;
        ASSERT_TRUE(StartWritingProbe(program, runDirectory_, folder));
        program.kill();  // SIGKILL: nothing of the program runs any more
        ASSERT_TRUE(program.waitForFinished(kWaitMs));
        // SIGKILL runs no cleanup, so the temporary stays behind.
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }
    ASSERT_EQ(TemporariesIn(folder), 1u);
    // Files that only look alike are someone else's.
    const std::map<std::string, std::string> foreign = {
        {".melvara-notours.part", "x"}, {"song.part", "y"}, {".melvara-0123.tmp", "z"}};
    for (const auto& [name, bytes] : foreign) {
        WriteFile(folder / name, bytes);
    }

    // A new site serving only the next song. The fast songs' files remain from the killed run.
    site_.reset();
    const Song next = MakeSong("k4", "next");
    StartSite({next});
    OpenWindow();
    SetBox(Widgets().FolderBox(), QString::fromStdString(folder.string()));
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 1);
    ClickDownloadAndWait();
    EXPECT_EQ(Cell(0, kColumnStatus), kDone);

    std::map<std::string, std::string> want = foreign;
    want["fast one.mp3"] = tools::Mp3Body(fast1_);
    want["fast two.mp3"] = tools::Mp3Body(fast2_);
    want["next.mp3"] = tools::Mp3Body(next);
    // The killed run's temporary has been removed, while the look-alike files and the earlier
    // songs stay.
    EXPECT_EQ(FolderContents(folder), want);
}

// A display server of its own for one test; empty Display() when none could start.
class XServer {
  public:
    XServer() {
        // With -displayfd 1, Xvfb writes the display number it picked to standard output.
        // -nolisten tcp keeps it off the network.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("800x600x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray output;
        // Waits up to 10 s per read for the line ending in a newline. If none comes, the display
        // stays empty.
        while (server_.waitForReadyRead(10000)) {
            output += server_.readAllStandardOutput();
            if (output.endsWith('\n')) {
                display_ = QStringLiteral(":") + QString::fromLatin1(output.trimmed());
                break;
            }
        }
    }
    // Stops the server and waits up to 10 s for it to end, so each case gets a display of its own.
    ~XServer() {
        server_.terminate();
        server_.waitForFinished(10000);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const QString& Display() const { return display_; }

  private:
    QProcess server_;
    QString display_;
};

TEST_F(KilledMidWriteTest, LosingTheWindowToAnotherClientEndsTheProgramAsACloseDoes) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    const struct {
        const char* command;  // what another client does to the window
        std::optional<int> exitCode;
    } cases[] = {
        {"windowclose", 0},  // destroys the window
        // Cuts the program's display connection: the toolkit calls exit() with
        // a code of its choosing (a leak checker may change it).
        {"windowkill", std::nullopt},
    };
    const std::map<std::string, std::string> want = {
        {"fast one.mp3", tools::Mp3Body(fast1_)},
        {"fast two.mp3", tools::Mp3Body(fast2_)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const XServer server;
        ASSERT_FALSE(server.Display().isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server.Display());
        // xcb makes the probe use this X server instead of the offscreen platform, so another
        // client can reach its window.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const fs::path folder = temp_.path() / (std::string("songs-") + c.command);
        QProcess program;
        ASSERT_TRUE(StartWritingProbe(program, runDirectory_, folder, environment));
        ASSERT_EQ(TemporariesIn(folder), 1u);

        QProcess other;
        other.setProcessEnvironment(environment);
        // Finds the probe's window by its title prefix and applies the case's command to it.
        other.start(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--name"),
                     QStringLiteral("^Melvara - "), QString::fromLatin1(c.command)});
        ASSERT_TRUE(other.waitForFinished(kWaitMs));
        ASSERT_TRUE(program.waitForFinished(kWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // The exit code is checked only where the case fixes one. Either way, the slow song's
        // temporary must be gone.
        if (c.exitCode) {
            EXPECT_EQ(program.exitCode(), *c.exitCode);
        }
        EXPECT_EQ(FolderContents(folder), want);
    }
}

}  // namespace
}  // namespace melvara::app
