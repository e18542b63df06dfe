#pragma once

// Synchronous, thread-safe access to the main window's controls, in GBK text.
//
// Any thread may call these. On the window's thread they act directly; from
// another thread each call is one request that the window's thread serves from
// its event loop while the caller waits. Once the window is gone (or was never
// there) every call returns at once: "" for texts, 0 rows, -1 for a new row,
// false for showing, and writes change nothing.

#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/gui_window_thread_gate.h"
#include "platform/gui/main_window_controls.h"
#include "text/text_types.h"

namespace melvara::app {

using EditRole = platform::EditRole;

class WindowControls {
  public:
    // Reaches no window.
    WindowControls() = default;
    // window lives on caller's thread and its gate closes before it goes.
    WindowControls(platform::WindowThreadCaller caller, platform::MainWindowControls& window);

    // The controls of the main window that exists now (see MainWindow).
    static WindowControls Current();
    static void SetCurrent(const WindowControls& controls);
    // Forgets controls as the current ones, unless others replaced them since.
    static void Withdraw(const WindowControls& controls);

    Text EditText(EditRole role) const;
    void SetEditText(EditRole role, const Text& text) const;
    // The same without going through code page 936: every character kept.
    std::u16string EditUnicode(EditRole role) const;
    void SetEditUnicode(EditRole role, std::u16string_view text) const;

    void ClearRows() const;
    // Appends a row of empty cells; its 0-based index, or -1 without a window.
    int AppendRow() const;
    int RowCount() const;
    // "" for a row or column that does not exist.
    Text CellText(int row, int column) const;
    // A row or column that does not exist is left alone.
    void SetCellText(int row, int column, const Text& text) const;

    // The notice box with title and text (GBK); returns once it is answered.
    void ShowNotice(std::string_view title, std::string_view text) const;
    // The window is on screen: shown, and neither closed nor gone.
    bool Showing() const;

  private:
    struct Target {
        platform::WindowThreadCaller caller;
        platform::MainWindowControls* window;  // only touched through caller
    };

    std::shared_ptr<const Target> target_;
};

}  // namespace melvara::app
