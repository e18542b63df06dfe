/*
 * Converts between the program's UTF-8 paths and the UTF-16 the W calls take. Each conversion
 * sizes its buffer with a first call and fills it with a second.
 */
#include "platform/win32/win32_path.h"

#include <windows.h>

#include <algorithm>

namespace melvara::platform {

namespace {

// CreateDirectoryW leaves 12 characters of MAX_PATH for the names inside.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring WidePath(std::string_view utf8Path) {
    // Paths over 32767 units are refused, and a zero byte would cut the path short in the system's
    // calls.
    if (utf8Path.empty() || utf8Path.find('\0') != std::string_view::npos ||
        utf8Path.size() > 32767) {
        return std::wstring();
    }
    const int length = static_cast<int>(utf8Path.size());
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), length, nullptr, 0);
    if (units <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), length, wide.data(),
                          units);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // Short paths, and those already in the long form, pass as they are. The limit is compared
    // against UTF-16 units after the slashes are turned.
    if (wide.size() < kPlainPathLimit || wide.starts_with(L"\\\\?\\")) {
        return wide;
    }
    // The long form is taken literally, so it must be whole and absolute first.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::wstring();
    }
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // needed counts the terminating zero and written does not, so a result as large as the buffer
    // means the full path changed size between the two calls.
    if (written == 0 || written >= needed) {
        return std::wstring();
    }
    full.resize(written);
    // A UNC path \\server\share becomes \\?\UNC\server\share, losing its two leading backslashes.
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);  // a share: \\server\share\...
    }
    return L"\\\\?\\" + full;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                                            nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), bytes,
                          nullptr, nullptr);
    return utf8;
}

}  // namespace melvara::platform
