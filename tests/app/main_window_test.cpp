/*
 * Checks the main window as it starts: the URL box built from MELVARA_SITE_HOST, the folder box
 * and "mp3" folder that OnMainWindowCreated sets up from DefaultFolder, and the order in which
 * RunStartup runs its hooks, event loop and exit routines. The start-up test records each stage as
 * an entry in a shared events vector and compares the whole sequence at the end. RunStartup leaves
 * the process in the run directory, so that test puts the previous working directory back
 * afterwards.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/site_config.h"
#include "app/startup.h"
#include "platform/process/exit_routines.h"
#include "qt_main_window.h"

namespace melvara::app {
namespace {

namespace fs = std::filesystem;

// A temporary run directory that removes itself.
class RunDirectory {
  public:
    // A random suffix keeps repeated or parallel runs from sharing a directory, and the directory
    // exists before any test writes into it.
    RunDirectory()
        : path_(fs::temp_directory_path() /
                ("melvara-run-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~RunDirectory() { fs::remove_all(path_); }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    const fs::path& path() const { return path_; }
    Text text() const { return path_.string(); }

  private:
    fs::path path_;
};

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(MainWindow, UrlBoxStartsAtTheSitesPlaylistPage) {
    // The host is read while the window is built, so it is set just before construction and
    // removed right after, leaving later tests unaffected.
    setenv("MELVARA_SITE_HOST", "music.localhost:8443", 1);
    MainWindow window;
    unsetenv("MELVARA_SITE_HOST");
    EXPECT_EQ(QtWindowOf(window).UrlBox()->text(),
              U("https://music.localhost:8443/laoge/500shou.htm"));
}

TEST(MainWindowCreated, FolderBoxShowsTheDefaultFolderWhichExistsAfterwards) {
    RunDirectory run;
    const fs::path mp3 = run.path() / "mp3";
    // The box shows the run directory plus "/mp3/" with a trailing slash, e.g.
    // "/tmp/melvara-run-42/mp3/".
    const std::string expected = run.text() + "/mp3/";
    // Missing, already there (contents untouched), and blocked by a plain file
    // named "mp3" (not reported: the box shows the path all the same).
    enum class Before { Missing, Directory, PlainFile };
    for (const Before before : {Before::Missing, Before::Directory, Before::PlainFile}) {
        SCOPED_TRACE(static_cast<int>(before));
        // Clears whatever the previous case left, so each case starts from its own state.
        fs::remove_all(mp3);
        if (before == Before::Directory) {
            fs::create_directories(mp3);
            std::ofstream(mp3 / "song.mp3") << "x";
        } else if (before == Before::PlainFile) {
            std::ofstream(mp3) << "x";
        }

        MainWindow window;
        OnMainWindowCreated(window, DefaultFolder(run.text()));
        EXPECT_EQ(QtWindowOf(window).FolderBox()->text().toStdString(), expected);
        if (before == Before::PlainFile) {
            EXPECT_TRUE(fs::is_regular_file(mp3));
        } else {
            EXPECT_TRUE(fs::is_directory(mp3));
        }
        if (before == Before::Directory) {
            EXPECT_TRUE(fs::exists(mp3 / "song.mp3"));
        }
    }
    // A root run directory gives "/mp3/" with no doubled slash.
    EXPECT_EQ(DefaultFolder("/"), "/mp3/");
}

TEST(MainWindowCreated, ARunDirectoryGbkCannotHoldReachesTheBoxUnchanged) {
    RunDirectory run;
    const std::string named = run.text() + "/s\xC3\xB8ren \xF0\x9F\x8E\xB5";  // "søren 🎵"
    MainWindow window;
    OnMainWindowCreated(window, DefaultFolder(named));
    EXPECT_EQ(QtWindowOf(window).FolderBox()->text().toStdString(), named + "/mp3/");
    EXPECT_TRUE(fs::is_directory(fs::path(named) / "mp3"));
    // Exactly one entry in the run directory: the folder was created under the given name and no
    // second, differently named copy appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.path()), fs::directory_iterator()), 1);

    // Bytes that are no UTF-8 cannot be shown as they are: no folder, an empty box.
    MainWindow other;
    OnMainWindowCreated(other, DefaultFolder(run.text() + "/bad\xFF"));
    EXPECT_EQ(QtWindowOf(other).FolderBox()->text(), QString());
    // The count stays at 1, so nothing was created for the name that is not valid UTF-8.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.path()), fs::directory_iterator()), 1);
}

TEST(Startup, RunsHooksWindowLoopAndExitRoutinesInOrder) {
    RunDirectory run;
    const fs::path oldDirectory = fs::current_path();
    std::vector<std::string> events;

    // The hook runs inside RunStartup before any window exists; AppendRow returning -1 is what
    // marks "no window" here.
    RegisterStartupHook([&] {
        events.push_back("startup hook in " + fs::current_path().string());
        events.push_back(WindowControls::Current().AppendRow() == -1 ? "no window yet"
                                                                     : "window too early");
    });
    RegisterWindowHook([&](MainWindow& app) {
        platform::QtMainWindow& window = QtWindowOf(app);
        events.push_back("window hook, folder " + window.FolderBox()->text().toStdString());
        events.push_back(window.isVisible() ? "shown too early" : "not shown yet");
        // A zero-delay timer fires only once the event loop is running, after the window has been
        // shown; closing the window then ends the loop so RunStartup returns.
        QTimer::singleShot(0, &window, [&events, &window] {
            events.push_back(window.isVisible() ? "loop with window shown" : "loop, hidden");
            window.close();
        });
    });
    // The row count of 0 and AppendRow of -1 show that the exit routines run only after the window
    // is gone.
    platform::RegisterExitRoutine([&] {
        events.push_back(WindowControls::Current().RowCount() == 0 &&
                                 WindowControls::Current().AppendRow() == -1
                             ? "exit routine after the window"
                             : "exit routine with window alive");
    });

    const int exitCode = RunStartup(run.text());
    // RunStartup changed into the run directory, so the previous working directory is restored
    // before anything else runs.
    fs::current_path(oldDirectory);

    EXPECT_EQ(exitCode, 0);
    // The hook's entry is compared with the canonical path because the working directory is
    // reported with symlinks resolved.
    const std::vector<std::string> expected = {
        "startup hook in " + fs::canonical(run.path()).string(),
        "no window yet",
        "window hook, folder " + run.text() + "/mp3/",
        "not shown yet",
        "loop with window shown",
        "exit routine after the window",
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(fs::is_directory(run.path() / "mp3"));
}

}  // namespace
}  // namespace melvara::app
