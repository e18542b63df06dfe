// The program's own start-up with the jobs' hooks, driven like a user would:
// parse the playlist, download it, and close the window while a song is still
// downloading. Prints the monotonic time at which the window was closed, so the
// test that runs it can tell how long the process took to end after that.
// With "hold", it does not close the window but prints "writing" once the
// song's temporary file is in the folder and waits to be killed.
//
//   jobs_exit_probe RUN_DIR FOLDER [hold]

#include <time.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/download_pool.h"
#include "app/job_hooks.h"
#include "app/playlist_job.h"
#include "app/startup.h"
#include "platform/files/song_file_writer.h"
#include "platform/net/curl_global.h"
#include "qt_main_window.h"
#include "threadpool/thread_pool.h"

namespace {

using melvara::platform::QtMainWindow;

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Steps through the clicks, checking every few milliseconds whether the
// previous one has done its work.
class Script {
  public:
    Script(QString folder, bool hold) : folder_(std::move(folder)), hold_(hold) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    }

    void Start(QtMainWindow& window) {
        window_ = &window;
        timer_.start(5);
    }

  private:
    // One task's routine runs on the pool: the slow song's.
    static bool OneTaskRunning() {
        const melvara::threadpool::ThreadPool* pool = melvara::app::DownloadPool();
        return pool != nullptr && pool->BusyCount() == 1;
    }

    QString Status(int row) const {
        return window_->SongList()->topLevelItem(row)->text(melvara::app::kColumnStatus);
    }

    // A row's last word, as against its progress or nothing yet.
    static bool IsFinal(const QString& status) {
        return status == QStringLiteral(u"下载成功") || status == QStringLiteral(u"下载失败");
    }

    void Step() {
        if (window_.isNull()) {
            timer_.stop();
            return;
        }
        if (step_ == 0) {
            window_->ParseButton()->click();
            step_ = 1;
        } else if (step_ == 1 && melvara::app::ParseJobsRunning() == 0) {
            if (window_->SongList()->topLevelItemCount() != 3) {
                std::fprintf(stderr, "parse gave no 3 rows\n");
                QApplication::exit(2);
                return;
            }
            window_->FolderBox()->setText(folder_);
            window_->ThreadCountBox()->setText(QStringLiteral("3"));
            window_->DownloadButton()->click();
            step_ = 2;
        } else if (step_ == 2 && IsFinal(Status(1)) && IsFinal(Status(2)) && !IsFinal(Status(0)) &&
                   OneTaskRunning()) {
            if (hold_) {
                if (!TemporaryInFolder()) {
                    return;
                }
                std::printf("writing\n");
                std::fflush(stdout);
                timer_.stop();
                return;
            }
            std::printf("closing_ns=%lld\n", MonotonicNs());
            std::fflush(stdout);
            timer_.stop();
            window_->close();
        }
    }

    bool TemporaryInFolder() const {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(folder_.toStdString(), error)) {
            if (melvara::platform::IsSongTemporaryName(entry.path().filename().string())) {
                return true;
            }
        }
        return false;
    }

    QString folder_;
    bool hold_;
    QTimer timer_;
    QPointer<QtMainWindow> window_;
    int step_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string_view(argv[3]) == "hold")) {
        std::fprintf(stderr, "usage: jobs_exit_probe RUN_DIR FOLDER [hold]\n");
        return 2;
    }
    const melvara::Text runDirectory = argv[1];
    // As main() does it: libcurl first, then the toolkit.
    const melvara::platform::CurlGlobal curl;
    QApplication application(argc, argv);
    Script script(QString::fromLocal8Bit(argv[2]), argc == 4);
    melvara::app::RegisterJobHooks();
    melvara::app::RegisterWindowHook([&script](melvara::app::MainWindow& window) {
        script.Start(melvara::app::QtWindowOf(window));
    });
    const int exitCode = melvara::app::RunStartup(runDirectory);
    // As main() ends: the song still downloading must not meet torn-down caches.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
