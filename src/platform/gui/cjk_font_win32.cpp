/*
 * Chooses the first installed face from kFaces by asking GDI on the screen's DC for fonts of that
 * name in the GB2312 character set. It then creates a font of the requested point size at the
 * screen's vertical resolution. When no listed face is found, faceName stays empty and GDI picks a
 * face for the character set.
 */
#include "platform/gui/cjk_font_win32.h"

#include <windows.h>

#include <array>
#include <cwchar>

namespace melvara::platform {

namespace {

// In order of preference: the system's own user-interface faces first.
constexpr std::array<const wchar_t*, 7> kFaces = {
    L"Microsoft YaHei UI", L"Microsoft YaHei",    L"SimSun", L"NSimSun", L"WenQuanYi Micro Hei",
    L"Noto Sans CJK SC",   L"Droid Sans Fallback"};

// Sets the flag passed through LPARAM; returning 0 stops the enumeration after the first match.
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool IsInstalled(HDC screen, const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = GB2312_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed array, so the name is always
    // terminated.
    std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    ::EnumFontFamiliesExW(screen, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

struct ScreenDc {
    // Released only when GetDC succeeded; copying is deleted so the DC is released once.
    HDC dc = ::GetDC(nullptr);
    ~ScreenDc() {
        if (dc != nullptr) {
            ::ReleaseDC(nullptr, dc);
        }
    }
    ScreenDc() = default;
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
};

}  // namespace

CjkFont CreateCjkFont(int pointSize) {
    const ScreenDc screen;
    LOGFONTW font{};
    // For 9 points at 96 dpi, MulDiv(9, 96, 72) is 12. The negative value asks for a character
    // height of 12 pixels rather than a cell height.
    font.lfHeight = -::MulDiv(pointSize, ::GetDeviceCaps(screen.dc, LOGPIXELSY), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    font.lfOutPrecision = OUT_TT_PRECIS;
    CjkFont result;
    for (const wchar_t* face : kFaces) {
        if (IsInstalled(screen.dc, face)) {
            result.faceName = face;
            std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
            break;
        }
    }
    result.font.reset(::CreateFontIndirectW(&font));
    return result;
}

}  // namespace melvara::platform
