#pragma once

// The program's one window, on whichever toolkit this build draws it with
// (platform/gui/main_window_controls.h): the window with UrlBox at the site's
// playlist page, and its controls as the ones WindowControls::Current() reaches.

#include <memory>

#include "app/window_controls.h"
#include "platform/gui/main_window_controls.h"

namespace melvara::app {

// SongList's columns.
inline constexpr int kColumnNumber = 0;
inline constexpr int kColumnName = 1;
inline constexpr int kColumnSongId = 2;
inline constexpr int kColumnLink = 3;
inline constexpr int kColumnStatus = 4;
inline constexpr int kColumnCount = platform::kSongListColumns;

class MainWindow {
  public:
    // On the thread that becomes the window's: the toolkit's main window.
    MainWindow();
    // The same around a window made already (tests give the toolkit's own).
    explicit MainWindow(std::unique_ptr<platform::MainWindowControls> window);
    // Its controls stop being the current ones; then the window goes, and
    // every control request, waiting or new, returns empty at once.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Only on the window's thread.
    platform::MainWindowControls& Window() const { return *window_; }
    // Thread-safe access to this window's controls, valid beyond its lifetime.
    WindowControls Controls() const { return controls_; }
    // Runs other work on this window's thread; closed from the start of the
    // window's destruction on.
    platform::WindowThreadCaller ThreadCaller() const { return window_->Caller(); }

  private:
    std::unique_ptr<platform::MainWindowControls> window_;
    WindowControls controls_;
};

}  // namespace melvara::app
