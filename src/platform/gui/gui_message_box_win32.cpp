#include <windows.h>
// <windows.h> names its A or W form MessageBox; ours is a function of its own.
#undef MessageBox

#include "platform/gui/gui_message_box.h"
#include "platform/gui/gui_wide_text_win32.h"

namespace melvara::platform {

// The style values are the system's own: the box is the system's.
static_assert(kMbIconWarning == MB_ICONWARNING && kMbYesNo == MB_YESNO && kIdNo == IDNO);

int MessageBox(std::string_view text, std::string_view title, unsigned style) {
    // No owner window; task-modal, so every window of this thread waits for it.
    return ::MessageBoxW(nullptr, WideFromGbk(text).c_str(), WideFromGbk(title).c_str(),
                         style | MB_TASKMODAL);
}

}  // namespace melvara::platform
