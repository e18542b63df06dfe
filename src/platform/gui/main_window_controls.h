#pragma once

// The main window as the program sees it, whatever toolkit draws it: the
// three edit boxes, the song list, the status line, the two buttons, the
// notice box and a repeating timer. Each toolkit backend implements it
// (gui_main_window.h on Qt, main_window_win32.h on Windows).
//
// Every member runs on the window's thread only; other threads go through
// Caller(), which any thread may use. Texts are UTF-16, as the toolkits hold
// them. Rows and columns are 0-based.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/gui_window_thread_gate.h"

namespace melvara::platform {

// The edit boxes, by role.
enum class EditRole { UrlBox, FolderBox, ThreadCountBox };
// The push buttons, by role.
enum class ButtonRole { ParseButton, DownloadButton };

// SongList has this many columns, every cell plain text.
inline constexpr int kSongListColumns = 5;

// Names a repeating timer of one window; 0 names none.
using WindowTimerId = int;

class MainWindowControls {
  public:
    // Closes Caller() first, so no request runs while the controls go.
    virtual ~MainWindowControls() = default;

    // Reaches this window's thread from any thread, synchronously; closed from
    // the start of the window's destruction (or the end of its loop) on.
    virtual WindowThreadCaller Caller() const = 0;

    virtual std::u16string EditText(EditRole role) const = 0;
    virtual void SetEditText(EditRole role, std::u16string_view text) = 0;

    virtual void ClearRows() = 0;
    // Appends a row of empty cells and gives its index.
    virtual int AppendRow() = 0;
    virtual int RowCount() const = 0;
    // "" for a row or column that does not exist.
    virtual std::u16string CellText(int row, int column) const = 0;
    // A row or column that does not exist is left alone.
    virtual void SetCellText(int row, int column, std::u16string_view text) = 0;

    // The line below the template's controls that tells how far the jobs got.
    virtual std::u16string StatusText() const = 0;
    virtual void SetStatusText(std::u16string_view text) = 0;

    // What a click of the button runs, on the window's thread; replaces the
    // earlier handler. An empty handler makes clicks do nothing.
    virtual void SetClickHandler(ButtonRole role, std::function<void()> handler) = 0;

    // The notice box: text under title with a warning icon and one OK button,
    // modal, with no owner window. Returns once it is answered; the window's
    // messages keep flowing meanwhile.
    virtual void ShowNotice(std::u16string_view title, std::u16string_view text) = 0;

    // Shows the window.
    virtual void Show() = 0;
    // True while the window is on screen: false before Show() and once it has
    // been closed.
    virtual bool IsShowing() const = 0;

    // Runs tick on the window's thread, from its message loop, every interval
    // until StopTimer() or the window's destruction. Never 0.
    virtual WindowTimerId StartTimer(std::chrono::milliseconds interval,
                                     std::function<void()> tick) = 0;
    // An id that runs no timer (0, stopped, another window's) is ignored.
    virtual void StopTimer(WindowTimerId id) = 0;
};

}  // namespace melvara::platform
