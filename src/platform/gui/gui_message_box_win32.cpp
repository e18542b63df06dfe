#include <windows.h>
// <windows.h> names its A or W form MessageBox; ours is a function of its own.
#undef MessageBox

#include <string>

#include "platform/gui/gui_message_box.h"
#include "platform/text/codepage.h"

namespace melvara::platform {

// The style values and answers are the system's own: the box is the system's.
static_assert(kMbIconWarning == MB_ICONWARNING && kMbYesNo == MB_YESNO && kIdNo == IDNO);
static_assert(sizeof(wchar_t) == sizeof(char16_t));

int MessageBoxUtf16(std::u16string_view text, std::u16string_view title, unsigned style) {
    const std::wstring wideText(text.begin(), text.end());
    const std::wstring wideTitle(title.begin(), title.end());
    // No owner window; task-modal, so every window of this thread waits for the
    // answer while the box's own loop goes on serving the other threads. The
    // system's box works on any thread, the window's or another.
    return ::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), style | MB_TASKMODAL);
}

int MessageBox(std::string_view text, std::string_view title, unsigned style) {
    return MessageBoxUtf16(GbkToUtf16(text), GbkToUtf16(title), style);
}

}  // namespace melvara::platform
