#pragma once

// The Win32 window's message loop. Dialog navigation (Tab between controls,
// Enter, Escape) needs IsDialogMessage on every message meant for a dialog, in
// whichever loop takes it: the main loop and every pump that runs while a job
// waits.

#include <windows.h>

namespace melvara::platform {

// Hands one message to its window, through the dialog it belongs to when it
// has one.
void DispatchGuiMessage(MSG& message);

// Runs until WM_QUIT and returns its exit code.
int RunGuiMessageLoop();

}  // namespace melvara::platform
