#include <windows.h>

#include <commctrl.h>

#include <atomic>

#include "platform/gui/gui_message_loop_win32.h"
#include "platform/gui/main_window_win32.h"
#include "platform/gui/window_session.h"

namespace melvara::platform {

namespace {

// What the window's loop ends with when the console asks the program to end:
// Ctrl+C and Ctrl+Break as the system's own handler reports them; a closed
// console, a logoff or a shutdown like the session's end.
constexpr int kControlCExitCode = static_cast<int>(0xC000013AL);

// The console's handler runs on a thread of the system's and is given no
// context: the window it asks to close is here, and nothing else.
std::atomic<HWND> consoleRequestTarget{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
    const HWND window = consoleRequestTarget.load();
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (window == nullptr ||
        !::PostMessageW(window, kEndRequestMessage, 0, interrupt ? kControlCExitCode : 0)) {
        return FALSE;  // no loop to end: the system's handler ends the process
    }
    if (!interrupt) {
        // The system ends the process once this returns: wait for the
        // program's own end, which removes what the jobs leave half written.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

// Console requests reach the window while its loop runs.
class ConsoleRequests {
  public:
    explicit ConsoleRequests(HWND window) {
        consoleRequestTarget.store(window);
        installed_ = ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE) != FALSE;
    }
    ~ConsoleRequests() {
        if (installed_) {
            ::SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
        }
        consoleRequestTarget.store(nullptr);
    }
    ConsoleRequests(const ConsoleRequests&) = delete;
    ConsoleRequests& operator=(const ConsoleRequests&) = delete;

  private:
    bool installed_ = false;
};

}  // namespace

int RunGuiApplication(int& /*argc*/, char** /*argv*/, const std::function<int()>& body) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    return body();
}

std::unique_ptr<MainWindowControls> CreateMainWindow() {
    return std::make_unique<Win32MainWindow>();
}

int RunMainWindowLoop(MainWindowControls& controls) {
    auto& window = static_cast<Win32MainWindow&>(controls);
    const ConsoleRequests console(window.Handle());
    MSG message;
    while (!window.Closed()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // Someone asked the thread's loops to end: so does this one.
            window.Close(got == 0 ? static_cast<int>(message.wParam) : 1);
            break;
        }
        DispatchGuiMessage(message);
    }
    return window.ExitCode();
}

}  // namespace melvara::platform
