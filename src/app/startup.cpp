#include "app/startup.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/default_folder.h"
#include "app/main_window.h"
#include "app/window_controls.h"
#include "platform/files/file_system.h"
#include "platform/gui/gui_message_pump.h"
#include "platform/gui/window_session.h"
#include "platform/process/exit_routines.h"
#include "text/unicode.h"

namespace melvara::app {

namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<std::function<void()>> startup;
    std::vector<std::function<void(MainWindow&)>> window;
};

Hooks& Registry() {
    static Hooks hooks;
    return hooks;
}

template <class Hook>
std::vector<Hook> TakeAll(std::vector<Hook>& hooks) {
    std::lock_guard lock(Registry().mutex);
    return std::exchange(hooks, {});
}

}  // namespace

void RegisterStartupHook(std::function<void()> hook) {
    std::lock_guard lock(Registry().mutex);
    Registry().startup.push_back(std::move(hook));
}

void RegisterWindowHook(std::function<void(MainWindow&)> hook) {
    std::lock_guard lock(Registry().mutex);
    Registry().window.push_back(std::move(hook));
}

void RunStartupHooks() {
    for (const auto& hook : TakeAll(Registry().startup)) {
        hook();
    }
}

void RunWindowHooks(MainWindow& window) {
    for (const auto& hook : TakeAll(Registry().window)) {
        hook(window);
    }
}

Text DefaultFolder(const Text& runDirectory) {
    // A run directory of "/" must not give "//mp3/".
    Text base = runDirectory;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + "/mp3/";
}

void OnMainWindowCreated(MainWindow& window, const std::string& folder) {
    const std::string displayed = platform::OsPathForDisplay(folder);
    std::u16string shown;
    text::DecodeUtf8(displayed, shown);
    std::string again;
    text::EncodeUtf8(shown, again);
    if (again != displayed) {
        // Not valid UTF-8: no text in the box could name this folder, so the
        // box stays empty and the download job asks for a folder.
        return;
    }
    platform::CreateOsDirectories(folder);  // a failure shows up when the download job retries
    window.Controls().SetEditUnicode(EditRole::FolderBox, shown);
}

int RunStartup(const std::string& runDirectory) {
    const FolderPlace place = CurrentFolderPlace(runDirectory);
    // A first start may find no music folder yet; relative FolderBox paths are
    // taken from here.
    platform::CreateOsDirectories(place.baseDirectory);
    platform::SetCurrentOsDirectory(place.baseDirectory);
    platform::InstallGuiMessagePump();
    platform::RunExitRoutinesOnAnyExit();
    RunStartupHooks();
    int exitCode = 0;
    {
        MainWindow window;
        OnMainWindowCreated(window, place.defaultFolder);
        RunWindowHooks(window);
        window.Window().Show();
        exitCode = platform::RunMainWindowLoop(window.Window());
    }  // the window goes before the exit routines: no worker waits on it any more
    platform::RunExitRoutines();
    return exitCode;
}

int RunMelvara(int& argc, char** argv) {
    return platform::RunGuiApplication(argc, argv,
                                       [] { return RunStartup(platform::RunOsDirectory()); });
}

}  // namespace melvara::app
