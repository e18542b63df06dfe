// Both jobs end to end on Windows: the program's own window (the Win32 dialog),
// its buttons clicked, against the demo music site that scripts/test-windows
// runs as a Linux process on 127.0.0.1; every song checked byte for byte.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/download_pool.h"
#include "app/job_hooks.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "app/song_status.h"
#include "app/startup.h"
#include "demo_site/catalogue.h"
#include "demo_site/mp3_body.h"
#include "gui_win32_test_support.h"
#include "platform/gui/gui_message_pump.h"
#include "platform/gui/main_window_ids_win32.h"
#include "platform/gui/main_window_win32.h"
#include "platform/gui/window_session.h"
#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Click(platform::Win32MainWindow& window, int button) {
    ::SendMessageW(window.Control(button), BM_CLICK, 0, 0);
}

bool IsFinalStatus(const Text& status) {
    return status == kStatusDone || status == kStatusFailed || status == kStatusNoLink;
}

TEST(EndToEndWin32, TheWindowParsesTheDemoPlaylistAndDownloadsEverySongWhole) {
    const std::string host = Environment("MELVARA_DEMO_SITE_HOST");
    if (host.empty()) {
        GTEST_SKIP() << "needs the demo site of scripts/test-windows, with mp3.music.localhost "
                        "resolving (a run that may write /etc/hosts)";
    }
    const auto songs = tools::GeneratedCatalogue(std::stoul(Environment("MELVARA_DEMO_SONGS")),
                                                 std::stoul(Environment("MELVARA_DEMO_SIZE")));
    ASSERT_EQ(_putenv_s("MELVARA_SITE_HOST", host.c_str()), 0);
    const fs::path folder =
        fs::temp_directory_path() / ("melvara-e2e-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(folder);

    // Start-up as the program makes it, around the real window.
    platform::InstallGuiMessagePump();
    RegisterJobHooks();
    RunStartupHooks();
    MainWindow window;
    OnMainWindowCreated(window, folder.generic_string() + "/");
    RunWindowHooks(window);
    window.Window().Show();
    auto& dialog = static_cast<platform::Win32MainWindow&>(window.Window());
    const WindowControls controls = window.Controls();
    EXPECT_EQ(controls.EditText(EditRole::UrlBox), "https://" + host + "/laoge/500shou.htm");
    ASSERT_TRUE(fs::is_directory(folder));
    // The box shows the folder as Windows users write it, and the download
    // below takes it back from there.
    std::string shownFolder = folder.generic_string() + "/";
    std::replace(shownFolder.begin(), shownFolder.end(), '/', '\\');
    EXPECT_EQ(controls.EditText(EditRole::FolderBox), shownFolder);

    // A notice means a job gave up: answered at once, it ends the wait and the
    // test says what it read instead of waiting on a box nobody closes.
    const platform::test::MessageBoxAnswerer notices(IDOK);
    const auto noticeText = [&notices] {
        std::u16string text(notices.Last().text.begin(), notices.Last().text.end());
        return platform::Utf16ToGbk(text);
    };

    Click(dialog, MELVARA_IDC_PARSE_BUTTON);
    const int rows = static_cast<int>(songs.size());
    ASSERT_TRUE(platform::test::PumpUntil([&] {
        return notices.Boxes() > 0 || (ParseJobsRunning() == 0 && controls.RowCount() == rows &&
                                       !controls.CellText(rows - 1, kColumnLink).empty());
    })) << "the parse did not finish";
    ASSERT_EQ(notices.Boxes(), 0) << noticeText();
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        const tools::Song& song = songs[static_cast<std::size_t>(row)];
        EXPECT_EQ(controls.CellText(row, kColumnNumber), std::to_string(row + 1));
        EXPECT_EQ(controls.CellText(row, kColumnName), platform::Utf8ToGbk(song.name));
        EXPECT_EQ(controls.CellText(row, kColumnSongId), song.id);
        const Text link = controls.CellText(row, kColumnLink);
        EXPECT_TRUE(link.starts_with("https://mp3") && link.ends_with(song.id + ".mp3")) << link;
        EXPECT_EQ(controls.CellText(row, kColumnStatus), "");
    }

    Click(dialog, MELVARA_IDC_DOWNLOAD_BUTTON);
    ASSERT_TRUE(platform::test::PumpUntil([&] {
        if (notices.Boxes() > 0) {
            return true;
        }
        if (DownloadJobRunning()) {
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            if (!IsFinalStatus(controls.CellText(row, kColumnStatus))) {
                return false;
            }
        }
        return true;
    })) << "the download did not finish";
    ASSERT_EQ(notices.Boxes(), 0) << noticeText();

    std::set<std::string> expectedNames;
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        const tools::Song& song = songs[static_cast<std::size_t>(row)];
        EXPECT_EQ(controls.CellText(row, kColumnStatus), kStatusDone);
        const std::string name = song.name + ".mp3";
        expectedNames.insert(name);
        const fs::path file = folder / fs::path(std::u8string(name.begin(), name.end()));
        ASSERT_TRUE(fs::is_regular_file(file)) << name;
        EXPECT_TRUE(ReadFile(file) == tools::Mp3Body(song)) << name << " is not the site's song";
    }
    // Nothing else: no temporary file is left beside the songs.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    EXPECT_EQ(names, expectedNames);

    // Closed as the user closes it: the loop ends normally.
    ::PostMessageW(dialog.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(platform::RunMainWindowLoop(window.Window()), 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace melvara::app
