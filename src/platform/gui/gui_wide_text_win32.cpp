/*
 * Converts GBK to the wide strings Win32 W calls take, and back, through UTF-16, copying unit by
 * unit between wstring and u16string.
 */
#include "platform/gui/gui_wide_text_win32.h"

#include "platform/text/codepage.h"

namespace melvara::platform {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideFromGbk(std::string_view gbk) {
    const std::u16string utf16 = GbkToUtf16(gbk);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string GbkFromWide(std::wstring_view wide) {
    return Utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

}  // namespace melvara::platform
