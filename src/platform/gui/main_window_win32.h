#pragma once

// The main window on Windows: a modeless dialog made from the template in
// main_window_win32.rc, with a report-style list view for SongList and a
// status bar below the template's controls. The template's numbers are pixels
// (see dialog_layout_win32.h); its string table gives each control's form
// name under the control's number.

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gui/gui_window_owners_win32.h"
#include "platform/gui/main_window_controls.h"
#include "platform/gui/window_thread_queue_win32.h"

namespace melvara::platform {

// Asks the window's thread to end the program as a closed window does;
// lParam is the exit code. Posted by the console's handler.
inline constexpr UINT kEndRequestMessage = WM_APP + 16;

class Win32MainWindow : public MainWindowControls {
  public:
    // On the thread that runs the window's messages; the common controls are
    // set up (RunGuiApplication). Made hidden. When the system refuses the
    // window, the object acts as a window that has been closed.
    Win32MainWindow();
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    WindowThreadCaller Caller() const override;

    std::u16string EditText(EditRole role) const override;
    void SetEditText(EditRole role, std::u16string_view text) override;

    void ClearRows() override;
    int AppendRow() override;
    int RowCount() const override;
    std::u16string CellText(int row, int column) const override;
    void SetCellText(int row, int column, std::u16string_view text) override;

    std::u16string StatusText() const override;
    void SetStatusText(std::u16string_view text) override;

    void SetClickHandler(ButtonRole role, std::function<void()> handler) override;
    void ShowNotice(std::u16string_view title, std::u16string_view text) override;

    void Show() override;
    bool IsShowing() const override;

    WindowTimerId StartTimer(std::chrono::milliseconds interval,
                             std::function<void()> tick) override;
    void StopTimer(WindowTimerId id) override;

    // The dialog (null once it is destroyed) and its controls by number
    // (main_window_ids_win32.h).
    HWND Handle() const { return dialog_.get(); }
    HWND Control(int id) const;
    // The face of the font the controls use; "" when none of the known
    // Chinese faces is installed.
    const std::wstring& FontFace() const { return fontFace_; }

    // Closes the window as its close box does: the gate first, then the
    // dialog. The loop of RunMainWindowLoop ends with exitCode.
    void Close(int exitCode);
    // True once the window has been closed (or could not be made).
    bool Closed() const { return closed_; }
    int ExitCode() const { return exitCode_; }

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void Initialise(HWND dialog);
    void PlaceControls();
    void SetUpSongList();
    void OnCommand(int id, int notification);
    void OnEndSession();

    // Declared before the dialog: it goes first and never uses them dead.
    UniqueFont font_;
    UniqueIcon bigIcon_;
    UniqueIcon smallIcon_;
    std::wstring fontFace_;
    UniqueWindow dialog_;
    std::unique_ptr<Win32WindowThreadGate> gate_;

    std::array<std::function<void()>, 2> clickHandlers_;
    std::map<WindowTimerId, std::function<void()>> timers_;
    WindowTimerId nextTimer_ = 1;
    bool closed_ = false;
    int exitCode_ = 0;
};

}  // namespace melvara::platform
