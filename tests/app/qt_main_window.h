#pragma once

// The Qt window behind the program's MainWindow, for tests that drive and
// read its widgets as a user would.

#include "app/main_window.h"
#include "platform/gui/gui_main_window.h"

namespace melvara::app {

inline platform::QtMainWindow& QtWindowOf(const MainWindow& window) {
    return dynamic_cast<platform::QtMainWindow&>(window.Window());
}

}  // namespace melvara::app
