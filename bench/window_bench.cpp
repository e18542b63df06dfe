// Drives the real window against a running demo site as a user would: clicks
// 歌单解析, waits for every row's link, then (unless --parse-only) types the
// folder and thread count, clicks 下载歌曲 and waits for every row's status.
// Waits are driven by the list's own change signals, never by polling.
//
//   window_bench --songs N [--out DIR] [--threads N] [--links FILE] [--pages FILE]
//                [--parse-only] [--typing]
//
// The site comes from MELVARA_SITE_HOST and CURL_CA_BUNDLE, as for the program.
// --links and --pages write the parsed MP3 links and the pages the parse
// fetched, one a line, for the peers that bench/window_bench.sh runs beside it.
// --typing (X11 only) types into the window and switches focus while the
// download runs, and reports how long each took to reach the screen.

#include <sys/resource.h>
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/download_pool.h"
#include "app/job_hooks.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "platform/gui/gui_main_window.h"
#include "platform/gui/gui_text.h"
#include "platform/net/curl_global.h"
#include "platform/process/exit_routines.h"
#include "typing_probe.h"
#include "window_events.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
    int songs = 0;
    std::string out;
    std::string threads = "5";
    std::string links;
    std::string pages;
    bool parseOnly = false;
    bool typing = false;
};

bool Parse(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--parse-only") {
            arguments.parseOnly = true;
        } else if (name == "--typing") {
            arguments.typing = true;
        } else if (i + 1 < argc && name == "--songs") {
            arguments.songs = std::stoi(argv[++i]);
        } else if (i + 1 < argc && name == "--out") {
            arguments.out = argv[++i];
        } else if (i + 1 < argc && name == "--threads") {
            arguments.threads = argv[++i];
        } else if (i + 1 < argc && name == "--links") {
            arguments.links = argv[++i];
        } else if (i + 1 < argc && name == "--pages") {
            arguments.pages = argv[++i];
        } else {
            return false;
        }
    }
    return arguments.songs > 0 && (arguments.parseOnly || !arguments.out.empty());
}

long PeakRssKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// CPU time of the calling thread, the window's: what the window costs, apart
// from the waits on the network that the wall time holds as well.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Milliseconds(Clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Counts the rows whose cell in `column` has been written with a text that
// `final` accepts (by default any non-empty one), from the list's change
// signals; finishes once `rows` of them have been.
class FilledCells {
  public:
    using FinalText = std::function<bool(const QString&)>;

    FilledCells(
        QTreeWidget& list, int column, int rows,
        FinalText final = [](const QString& text) { return !text.isEmpty(); })
        : list_(list), filled_(rows, false), final_(std::move(final)) {
        QObject::connect(list.model(), &QAbstractItemModel::dataChanged, &loop_,
                         [this, column](const QModelIndex& from, const QModelIndex& to) {
                             if (from.column() > column || to.column() < column) {
                                 return;
                             }
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 Check(row, column);
                             }
                         });
    }

    // Runs the event loop until every row is filled; returns at once if they are.
    Clock::time_point Wait() {
        if (count_ < static_cast<int>(filled_.size())) {
            loop_.exec();
        }
        return done_;
    }

  private:
    void Check(int row, int column) {
        if (row < 0 || row >= static_cast<int>(filled_.size()) || filled_[row]) {
            return;
        }
        const QTreeWidgetItem* item = list_.topLevelItem(row);
        if (item == nullptr || !final_(item->text(column))) {
            return;
        }
        filled_[row] = true;
        if (++count_ == static_cast<int>(filled_.size())) {
            done_ = Clock::now();
            loop_.quit();
        }
    }

    QTreeWidget& list_;
    std::vector<bool> filled_;
    FinalText final_;
    int count_ = 0;
    Clock::time_point done_{};
    QEventLoop loop_;
};

void WriteColumn(const QTreeWidget& list, int column, const std::string& path,
                 const std::string& first = {}) {
    std::ofstream out(path);
    if (!first.empty()) {
        out << first << '\n';
    }
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QString text = list.topLevelItem(row)->text(column);
        out << (column == melvara::app::kColumnSongId
                    ? melvara::app::DownloadPageAddress(melvara::platform::QStringToGbk(text))
                    : text.toStdString())
            << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace melvara;
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        std::cerr << "usage: window_bench --songs N [--out DIR] [--threads N] [--links FILE] "
                     "[--pages FILE] [--parse-only] [--typing]\n";
        return 2;
    }
    const platform::CurlGlobal curl;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    bench::WindowEvents application(argc, argv);
    app::InstallDownloadPool();
    auto mainWindow = std::make_unique<app::MainWindow>();
    app::ConnectJobs(*mainWindow);
    // Driven through its Qt widgets, as a user drives it.
    auto* window = &dynamic_cast<platform::QtMainWindow&>(mainWindow->Window());
    window->show();
    application.WaitShownAndActive(*window);
    QTreeWidget& list = *window->SongList();

    FilledCells links(list, app::kColumnLink, arguments.songs);
    const double parseCpu = ThreadCpuMilliseconds();
    const auto parseStart = Clock::now();
    window->ParseButton()->click();
    const auto parseEnd = links.Wait();
    const int rows = list.topLevelItemCount();
    std::cout << "parse_ms=" << Milliseconds(parseEnd - parseStart) << " rows=" << rows
              << " requests=" << rows + 1
              << " window_thread_cpu_ms=" << ThreadCpuMilliseconds() - parseCpu << std::endl;
    if (!arguments.links.empty()) {
        WriteColumn(list, app::kColumnLink, arguments.links);
    }
    if (!arguments.pages.empty()) {
        WriteColumn(list, app::kColumnSongId, arguments.pages,
                    window->UrlBox()->text().toStdString());
    }
    if (arguments.parseOnly) {
        mainWindow.reset();
        platform::RunExitRoutines();
        return rows == arguments.songs ? 0 : 1;
    }

    window->FolderBox()->setText(QString::fromStdString(arguments.out));
    window->ThreadCountBox()->setText(QString::fromStdString(arguments.threads));
    const long rssBeforeKib = PeakRssKib();
    std::unique_ptr<bench::TypingProbe> probe;
    if (arguments.typing) {
        probe = std::make_unique<bench::TypingProbe>(application, *window);
        probe->Start();  // runs from the event loop, also inside the click below
    }
    // Until its final status a row shows its progress ("下载中", "37%").
    const QStringList finalStatuses = {QStringLiteral(u"下载成功"), QStringLiteral(u"下载失败"),
                                       QStringLiteral(u"解析失败")};
    FilledCells statuses(list, app::kColumnStatus, rows,
                         [&](const QString& text) { return finalStatuses.contains(text); });
    const double downloadCpu = ThreadCpuMilliseconds();
    const auto downloadStart = Clock::now();
    window->DownloadButton()->click();
    const auto downloadEnd = statuses.Wait();
    const double downloadCpuMs = ThreadCpuMilliseconds() - downloadCpu;

    int done = 0;
    const QString success = QStringLiteral(u"下载成功");
    for (int row = 0; row < rows; ++row) {
        done += list.topLevelItem(row)->text(app::kColumnStatus) == success ? 1 : 0;
    }
    std::cout << "download_ms=" << Milliseconds(downloadEnd - downloadStart) << " done=" << done
              << "/" << rows << " peak_rss_kib=" << PeakRssKib()
              << " rss_before_download_kib=" << rssBeforeKib
              << " window_thread_cpu_ms=" << downloadCpuMs << std::endl;
    if (probe) {
        probe->Stop();
        probe->Print(std::cout);
    }
    mainWindow.reset();
    platform::RunExitRoutines();
    return done == rows ? 0 : 1;
}
