// The main of the Win32 window tests: the toolkit's set-up as the program
// makes it, then the tests on this thread, which becomes the window's.

#include <gtest/gtest.h>

#include "platform/gui/window_session.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return melvara::platform::RunGuiApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
}
