// Progress as the user sees it: the status column while songs download and
// the status bar through a parse and a download, with the real window on the
// offscreen platform against the demo site on 127.0.0.1. The site holds songs
// mid-body until the test lets them go on, so each state can be waited for.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/playlist_job.h"
#include "demo_site/catalogue.h"
#include "demo_site/demo_site.h"
#include "platform/files/song_file_writer.h"

#include "jobs_fixture.h"

namespace melvara::app {
namespace {

using namespace jobs_test;
using tools::Mp3Behaviour;

constexpr std::size_t kKiB = 1024;

// Every text the status column of each row takes from now on, in order.
class StatusHistory {
  public:
    explicit StatusHistory(QTreeWidget* list) : list_(list) {
        connection_ = QObject::connect(
            list->model(), &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& first, const QModelIndex& last) {
                if (first.column() > kColumnStatus || last.column() < kColumnStatus) {
                    return;
                }
                for (int row = first.row(); row <= last.row(); ++row) {
                    const QString text = list_->topLevelItem(row)->text(kColumnStatus);
                    std::vector<QString>& texts = rows_[row];
                    if (texts.empty() || texts.back() != text) {
                        texts.push_back(text);
                    }
                }
            });
    }
    ~StatusHistory() { QObject::disconnect(connection_); }
    StatusHistory(const StatusHistory&) = delete;
    StatusHistory& operator=(const StatusHistory&) = delete;

    std::vector<QString> Of(int row) const {
        const auto found = rows_.find(row);
        return found == rows_.end() ? std::vector<QString>() : found->second;
    }
    bool Empty() const { return rows_.empty(); }

  private:
    QTreeWidget* list_;
    QMetaObject::Connection connection_;
    std::map<int, std::vector<QString>> rows_;
};

// Every message the status bar shows from now on, in order.
class BarHistory {
  public:
    explicit BarHistory(QStatusBar* bar) {
        connection_ = QObject::connect(bar, &QStatusBar::messageChanged,
                                       [this](const QString& text) { texts_.push_back(text); });
    }
    ~BarHistory() { QObject::disconnect(connection_); }
    BarHistory(const BarHistory&) = delete;
    BarHistory& operator=(const BarHistory&) = delete;

    const std::vector<QString>& Texts() const { return texts_; }

  private:
    QMetaObject::Connection connection_;
    std::vector<QString> texts_;
};

const QString kDownloading = QStringLiteral(u"下载中");

// The percentage of "37%", or nothing for another text.
std::optional<int> PercentOf(const QString& status) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)%$"));
    const QRegularExpressionMatch match = pattern.match(status);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

class ProgressTest : public JobsTest {
  protected:
    void OpenWithSongs(std::vector<Song> songs, const QString& threads = QStringLiteral("5")) {
        StartSite(std::move(songs));
        OpenWindow();
        folder_ = temp_.path() / "songs";
        SetBox(Widgets().FolderBox(), QString::fromStdString(folder_.string()));
        SetBox(Widgets().ThreadCountBox(), threads);
    }

    bool WaitForCell(int row, const QString& text) {
        const bool shown =
            QTest::qWaitFor([&] { return Cell(row, kColumnStatus) == text; }, kWaitMs);
        EXPECT_TRUE(shown) << "row " << row << " shows " << Cell(row, kColumnStatus).toStdString()
                           << ", not " << text.toStdString();
        return shown;
    }

    bool WaitForBar(const QString& start) {
        return QTest::qWaitFor([&] { return StatusBarText().startsWith(start); }, kWaitMs);
    }

    // Bytes in the temporary file of the song being written (0 without one).
    std::uintmax_t BytesInFlight() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder_, error)) {
            if (platform::IsSongTemporaryName(entry.path().filename().string())) {
                return entry.file_size(error);
            }
        }
        return 0;
    }

    fs::path folder_;
};

TEST_F(ProgressTest, ASlowSongShowsAGrowingPercentageThenItsFinalStatus) {
    Song known = MakeSong("g1", "有长度", 1024 * kKiB);
    known.holdsAt = {256 * kKiB, 640 * kKiB};  // 25% and 62%
    Song chunked = MakeSong("g2", "没有长度", 512 * kKiB);
    chunked.chunked = true;
    chunked.holdsAt = {256 * kKiB};
    // More workers than songs: the click returns at once (it waits only while
    // every worker is busy), and both songs are under way together.
    OpenWithSongs({known, chunked});
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 2);
    const StatusHistory history(Widgets().SongList());

    ClickDownload();
    ASSERT_TRUE(WaitForCell(0, QStringLiteral("25%")));
    // Without a length the row counts the bytes.
    ASSERT_TRUE(WaitForCell(1, QStringLiteral("256 KB")));
    site_->ReleaseHold("g1");
    ASSERT_TRUE(WaitForCell(0, QStringLiteral("62%")));
    site_->ReleaseHold("g1");
    ASSERT_TRUE(WaitForCell(0, kDone));
    EXPECT_EQ(Cell(1, kColumnStatus), QStringLiteral("256 KB"));
    site_->ReleaseHold("g2");
    ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
    EXPECT_EQ(Cell(1, kColumnStatus), kDone);

    // Row 0 only ever grew, and nothing came after its final status.
    const std::vector<QString> known0 = history.Of(0);
    ASSERT_GE(known0.size(), 3u);
    EXPECT_EQ(known0.back(), kDone);
    int last = -1;
    std::vector<int> seen;
    for (std::size_t i = 0; i + 1 < known0.size(); ++i) {
        SCOPED_TRACE(known0[i].toStdString());
        if (known0[i] == kDownloading) {
            EXPECT_EQ(last, -1);  // before the first byte only
            continue;
        }
        const std::optional<int> percent = PercentOf(known0[i]);
        ASSERT_TRUE(percent);
        EXPECT_GT(*percent, last);
        last = *percent;
        seen.push_back(*percent);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), 25), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 62), seen.end());
    // Row 1 only ever counted bytes.
    const std::vector<QString> chunked1 = history.Of(1);
    ASSERT_FALSE(chunked1.empty());
    EXPECT_EQ(chunked1.back(), kDone);
    static const QRegularExpression bytes(QStringLiteral("^\\d+(\\.\\d)? (B|KB|MB)$"));
    for (std::size_t i = 0; i + 1 < chunked1.size(); ++i) {
        EXPECT_TRUE(chunked1[i] == kDownloading || bytes.match(chunked1[i]).hasMatch())
            << chunked1[i].toStdString();
    }
}

TEST_F(ProgressTest, TheStatusBarCountsSongsSavedFailedAndWithoutLinks) {
    Song held = MakeSong("b1", "慢", 256 * kKiB);
    held.holdsAt = {64 * kKiB};
    Song missing = MakeSong("b2", "找不到");
    missing.mp3 = Mp3Behaviour::NotFound;
    Song noLink = MakeSong("b3", "没有链接");
    noLink.mp3Links = 0;
    Song noPage = MakeSong("b4", "没有下载页");
    noPage.downloadPageFound = false;
    OpenWithSongs({held, missing, noLink, noPage, MakeSong("b5", "一"), MakeSong("b6", "二")});

    {
        const BarHistory bar(Widgets().StatusBar());
        ClickParseAndWait();
        ASSERT_EQ(Rows(), 6);
        ASSERT_TRUE(WaitForBar(QStringLiteral(u"解析完成")));
        const std::vector<QString>& texts = bar.Texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.front(), QStringLiteral(u"正在获取歌单…"));
        EXPECT_EQ(texts.back(),
                  QStringLiteral(u"解析完成：共 6 首歌曲，其中 2 首没有找到下载链接"));
        static const QRegularExpression running(
            QStringLiteral(u"^正在解析：已找到 6 首歌曲，已获取 (\\d) 首的下载链接$"));
        for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
            EXPECT_TRUE(running.match(texts[i]).hasMatch()) << texts[i].toStdString();
        }
    }

    ClickDownload();
    // Everything but the held song has ended; the speed is whatever it is.
    ASSERT_TRUE(WaitForBar(QStringLiteral(u"正在下载：已完成 2 首，失败 3 首，剩余 1 首，")));
    EXPECT_TRUE(StatusBarText().endsWith(QStringLiteral("/s"))) << StatusBarText().toStdString();
    ASSERT_TRUE(WaitForCell(0, QStringLiteral("25%")));
    site_->ReleaseHold("b1");
    ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
    ASSERT_TRUE(WaitForBar(QStringLiteral(u"下载完成")));
    static const QRegularExpression done(QStringLiteral(
        u"^下载完成：成功 3 首，失败 3 首（其中 2 首没有链接），用时 \\d+(\\.\\d)?秒$"));
    EXPECT_TRUE(done.match(StatusBarText()).hasMatch()) << StatusBarText().toStdString();
    const QString statuses[] = {kDone, kFailed, kNoLink, kNoLink, kDone, kDone};
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_EQ(Cell(row, kColumnStatus), statuses[row]) << row;
    }
}

TEST_F(ProgressTest, TheStatusBarSaysWhyAParseFoundNothing) {
    StartSite({MakeSong("r1", "一")});
    // A site whose certificate no trusted authority signed.
    tools::DemoSite stranger;
    stranger.Start();
    OpenWindow();
    const struct {
        std::string url;
        QString text;
    } cases[] = {
        {"https://" + site_->SiteHost() + "/no/such/page.htm",
         QStringLiteral(u"歌单获取失败：服务器返回错误")},
        {"https://127.0.0.1:1/laoge/500shou.htm", QStringLiteral(u"歌单获取失败：无法连接")},
        {stranger.PlaylistUrl(), QStringLiteral(u"歌单获取失败：证书验证失败")},
        // The front page lists no songs.
        {"https://" + site_->SiteHost() + "/", QStringLiteral(u"页面中没有找到歌曲")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        SetBox(Widgets().UrlBox(), U(c.url));
        AnswerNotice([this] { QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton); },
                     [] { return ParseJobsRunning() == 0; });
        EXPECT_TRUE(WaitForBar(c.text)) << StatusBarText().toStdString();
        EXPECT_EQ(StatusBarText(), c.text);
        EXPECT_EQ(Rows(), 0);
    }
}

TEST_F(ProgressTest, ANewParseStopsTheProgressOfTheDownloadUnderWay) {
    Song held = MakeSong("n1", "慢", 1024 * kKiB);
    held.holdsAt = {256 * kKiB, 512 * kKiB};
    OpenWithSongs({held, MakeSong("n2", "一"), MakeSong("n3", "二")});
    ClickParseAndWait();
    ASSERT_EQ(Rows(), 3);
    ClickDownload();
    ASSERT_TRUE(WaitForCell(0, QStringLiteral("25%")));
    ASSERT_TRUE(WaitForBar(QStringLiteral(u"正在下载：已完成 2 首，失败 0 首，剩余 1 首")));

    const StatusHistory history(Widgets().SongList());
    const BarHistory bar(Widgets().StatusBar());
    // The old song goes on to its next hold while the new list is filled, and
    // on to its end once that list is complete: none of its progress may show.
    QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton);
    site_->ReleaseHold("n1");
    ASSERT_TRUE(QTest::qWaitFor([] { return ParseJobsRunning() == 0; }, kWaitMs));
    ASSERT_EQ(Rows(), 3);
    ASSERT_TRUE(WaitForBar(QStringLiteral(u"解析完成：共 3 首歌曲")));
    // Once its bytes are on disk the old job's progress has moved on; a few
    // refreshes later still nothing of it may have landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BytesInFlight() >= 512 * kKiB; }, kWaitMs));
    QTest::qWait(1000);
    site_->ReleaseHold("n1");
    ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
    QTest::qWait(500);
    EXPECT_TRUE(history.Empty());
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_EQ(Cell(row, kColumnStatus), QString()) << row;
    }
    for (const QString& text : bar.Texts()) {
        EXPECT_TRUE(text.startsWith(QStringLiteral(u"正在获取歌单")) ||
                    text.startsWith(QStringLiteral(u"正在解析")) ||
                    text.startsWith(QStringLiteral(u"解析完成")))
            << text.toStdString();
    }
    EXPECT_EQ(StatusBarText(), QStringLiteral(u"解析完成：共 3 首歌曲"));
}

}  // namespace
}  // namespace melvara::app
