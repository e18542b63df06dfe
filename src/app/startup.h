#pragma once

// Process start-up: run directory, start-up hooks, the main window and its
// creation handler, the message loop, and the exit routines.

#include <functional>
#include <string>

#include "text/text_types.h"

namespace melvara::app {

class MainWindow;

// Runs once at start-up, before the window is created, in the order registered.
void RegisterStartupHook(std::function<void()> hook);
// Runs once on the new window after its creation handler and before it is
// shown, in the order registered: where the jobs connect their buttons.
void RegisterWindowHook(std::function<void(MainWindow&)> hook);

// Runs every registered start-up hook once and forgets it.
void RunStartupHooks();
// Runs every registered window hook on window and forgets it.
void RunWindowHooks(MainWindow& window);

// runDirectory + "/mp3/".
Text DefaultFolder(const Text& runDirectory);

// The creation handler: makes the default folder when it is no directory yet
// and puts it into FolderBox, whether or not it could be made. The folder is
// the operating system's path (UTF-8) and reaches the box with every character
// kept; one that is no valid UTF-8 leaves the box empty.
void OnMainWindowCreated(MainWindow& window, const std::string& folder);

// Start-up inside the toolkit's application (platform/gui/window_session.h):
// current directory := the default folder's parent (runDirectory, or the
// user's music folder when runDirectory is not writable), start-up hooks,
// window (creation handler, window hooks, show), message loop, then the exit
// routines. Whatever else ends the loop (termination signals, a lost window)
// is the toolkit's; its exit code is returned. Paths are the operating
// system's (UTF-8).
int RunStartup(const std::string& runDirectory);

// The program: the toolkit's application, then RunStartup with the directory
// that holds the executable.
int RunMelvara(int& argc, char** argv);

}  // namespace melvara::app
