#pragma once

// The real window with the jobs connected, on the offscreen platform, against
// the demo music site on 127.0.0.1: what the job tests share.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/download_pool.h"
#include "app/job_hooks.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "demo_site/demo_site.h"
#include "platform/process/exit_routines.h"
#include "platform/threads/native_thread.h"
#include "qt_main_window.h"
#include "threadpool/thread_pool.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace melvara::app::jobs_test {

namespace fs = std::filesystem;
using tools::Song;

inline constexpr int kWaitMs = 60000;

inline QString U(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

const QString kDone = QStringLiteral(u"下载成功");
const QString kFailed = QStringLiteral(u"下载失败");
const QString kNoLink = QStringLiteral(u"解析失败");

// A row's final status, as against progress or nothing yet.
inline bool IsFinalStatus(const QString& status) {
    return status == kDone || status == kFailed || status == kNoLink;
}

class TempDir {
  public:
    TempDir()
        : path_(fs::temp_directory_path() /
                ("melvara-jobs-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline Song MakeSong(std::string id, std::string name, std::size_t size = 64 * 1024) {
    Song song;
    song.id = std::move(id);
    song.name = std::move(name);
    song.mp3Size = size;
    return song;
}

// The download pool's workers that the tests started and that have not ended.
// Once the pool is released none of them left means no task runs any more:
// a worker leaves only after the task it runs has returned.
class CountedWorkers {
  public:
    static int Live() { return live().load(); }

    // Starts workers on the system's threads, counted.
    static threadpool::ThreadPool::ThreadStarter Starter() {
        return [](std::size_t stackSize, platform::ThreadRoutine routine, void* argument) {
            auto start = std::make_unique<Start>(Start{routine, argument});
            live().fetch_add(1);
            if (!platform::CreateNativeThread(stackSize, &Run, start.get())) {
                live().fetch_sub(1);
                return false;
            }
            start.release();  // the thread owns it now
            return true;
        };
    }

  private:
    struct Start {
        platform::ThreadRoutine routine;
        void* argument;
    };

    static std::atomic<int>& live() {
        static std::atomic<int> count{0};
        return count;
    }

    static void* Run(void* argument) {
        const std::unique_ptr<Start> start(static_cast<Start*>(argument));
        void* result = start->routine(start->argument);
        live().fetch_sub(1);
        return result;
    }
};

class JobsTest : public testing::Test {
  protected:
    void StartSite(std::vector<Song> catalogue) {
        tools::DemoSiteOptions options;
        options.catalogue = std::move(catalogue);
        options.certificateDir = temp_.path() / "certs";
        site_ = std::make_unique<tools::DemoSite>(options);
        site_->Start();
        setenv("MELVARA_SITE_HOST", site_->SiteHost().c_str(), 1);
        setenv("CURL_CA_BUNDLE", site_->CaFile().c_str(), 1);
    }

    // What start-up does to the pool, with workers the tests count.
    static void InstallCountedPool() {
        InstallDownloadPool(std::make_unique<threadpool::ThreadPool>(CountedWorkers::Starter()));
    }

    // What start-up does, with the window's creation handler left out.
    void OpenWindow(std::unique_ptr<threadpool::ThreadPool> pool = nullptr) {
        if (pool) {
            InstallDownloadPool(std::move(pool));
        } else {
            InstallCountedPool();
        }
        window_ = std::make_unique<MainWindow>();
        ConnectJobs(*window_);
        Widgets().show();
    }

    void TearDown() override {
        window_.reset();
        platform::RunExitRoutines();
        site_.reset();  // cuts slow responses short
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return ParseJobsRunning() == 0 && CountedWorkers::Live() == 0; }, kWaitMs));
    }

    void SetBox(QLineEdit* box, const QString& text) { box->setText(text); }

    void ClickParseAndWait() {
        QTest::mouseClick(Widgets().ParseButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return ParseJobsRunning() == 0; }, kWaitMs));
    }

    void ClickDownload() { QTest::mouseClick(Widgets().DownloadButton(), Qt::LeftButton); }

    struct Notice {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };
    // Answers the first message box that opens while until() is false (or,
    // without until, while act() runs); what it said, if one opened.
    static std::optional<Notice> AnswerNotice(const std::function<void()>& act,
                                              const std::function<bool()>& until = nullptr) {
        std::optional<Notice> seen;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || seen) {
                return;
            }
            seen = Notice{box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(10);
        act();  // a box opened on this thread returns once answered
        if (until) {
            EXPECT_TRUE(QTest::qWaitFor(until, kWaitMs));
        }
        return seen;
    }

    std::optional<Notice> ClickDownloadForNotice() {
        return AnswerNotice([this] { ClickDownload(); });
    }

    // Every task submitted so far has ended: none queued or running while the
    // pool lives, no worker left once it has been released.
    static bool DownloadsSettled() {
        threadpool::ThreadPool* pool = DownloadPool();
        return pool != nullptr ? pool->IsIdle() : CountedWorkers::Live() == 0;
    }

    void ClickDownloadAndWait() {
        ClickDownload();
        ASSERT_TRUE(QTest::qWaitFor(&JobsTest::DownloadsSettled, kWaitMs));
    }

    // The window's Qt widgets, as a user sees and drives them.
    platform::QtMainWindow& Widgets() const { return QtWindowOf(*window_); }

    int Rows() const { return Widgets().SongList()->topLevelItemCount(); }
    QString Cell(int row, int column) const {
        return Widgets().SongList()->topLevelItem(row)->text(column);
    }

    QString LinkOf(const std::string& id) const { return U(site_->Mp3Url(id)); }
    QString StatusBarText() const { return Widgets().StatusBar()->currentMessage(); }

    TempDir temp_;
    std::unique_ptr<tools::DemoSite> site_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace melvara::app::jobs_test
