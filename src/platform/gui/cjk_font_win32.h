#pragma once

// The window's font: one that holds Chinese characters, whatever the
// system's language. Windows carries Microsoft YaHei and SimSun on every
// installation; wine has what the host's font configuration offers.

#include <string>

#include "platform/gui/gui_window_owners_win32.h"

namespace melvara::platform {

struct CjkFont {
    UniqueFont font;
    std::wstring faceName;  // "" when no known face was found
};

// A font of pointSize points at the screen's resolution: the first installed
// of the known Chinese faces, else the system's choice for the GB2312
// character set.
CjkFont CreateCjkFont(int pointSize);

}  // namespace melvara::platform
