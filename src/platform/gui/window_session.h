#pragma once

// The toolkit's part of start-up: the application object, the main window,
// and the message loop with whatever ends it besides a closed window. The
// program's own part (hooks, folders, exit routines) is app/startup.h.

#include <functional>
#include <memory>

#include "platform/gui/main_window_controls.h"

namespace melvara::platform {

// Sets up the toolkit for this process (Qt: the application object; Windows:
// the common controls), runs body on this thread, which becomes the window's,
// and gives body's result. argc and argv are main()'s.
int RunGuiApplication(int& argc, char** argv, const std::function<int()>& body);

// On the window's thread, inside RunGuiApplication (or a test's own
// application object): the main window built from its template with every
// control in its initial state, not shown yet. UrlBox starts empty and
// FolderBox too; ThreadCountBox holds "5"; SongList has no rows.
std::unique_ptr<MainWindowControls> CreateMainWindow();

// Runs the window's message loop until the window is closed and gives the exit
// code: 0 then. Also ends, as if the window were closed, when the program is
// asked to end (SIGTERM, SIGINT or SIGHUP: 128 + the signal; the session
// ending on Windows: 0) or when the window is destroyed under the program
// (0). Call after Show().
int RunMainWindowLoop(MainWindowControls& window);

}  // namespace melvara::platform
