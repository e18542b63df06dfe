/*
 * Implements the same file-system calls with the wide Windows API. GBK paths become UTF-8 and then
 * UTF-16 through WidePath, and an empty wide path marks one the system cannot take, which each
 * call treats as failure. CreateWideDirectories builds folders one level at a time. The run
 * directory is read from the module's file name and returned with '/' separators.
 */
#include "platform/files/file_system.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/text/codepage.h"
#include "platform/win32/win32_path.h"

// <windows.h> renames the call to its W or A form; ours keeps its own name.
#undef SetCurrentDirectory

namespace melvara::platform {

namespace {

std::wstring GbkWidePath(std::string_view gbkPath) {
    // A wide path ends at its first zero, so letting one through would name a shorter path.
    if (gbkPath.empty() || gbkPath.find('\0') != std::string_view::npos)
        return std::wstring();
    return WidePath(GbkToUtf8(gbkPath));
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the directory and every missing one above it. The drive, share and
// "\\?\" parts above cannot be made and fail harmlessly on the way.
bool CreateWideDirectories(std::wstring path) {
    // Trailing backslashes are dropped so the last call names the folder itself: for "C:\a\b\" the
    // calls try "C:", then "C:\a", then "C:\a\b".
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    if (path.empty())
        return false;
    // Searching from index 1 skips a leading '\', so a rooted path never tries an empty name.
    for (std::size_t separator = path.find(L'\\', 1); separator != std::wstring::npos;
         separator = path.find(L'\\', separator + 1)) {
        ::CreateDirectoryW(path.substr(0, separator).c_str(), nullptr);
    }
    ::CreateDirectoryW(path.c_str(), nullptr);
    // Each CreateDirectoryW result is ignored, since an existing folder also fails; only whether
    // the path is a directory afterwards counts.
    return IsDirectory(path);
}

}  // namespace

int PathIsDirectory(std::string_view gbkPath) {
    const std::wstring path = GbkWidePath(gbkPath);
    return !path.empty() && IsDirectory(path) ? kFileAttributeDirectory : 0;
}

bool MakeSureDirectoryPathExists(std::string_view gbkPath) {
    const std::size_t lastSlash = gbkPath.rfind('/');
    if (lastSlash == std::string_view::npos)
        return true;  // nothing to create
    const std::wstring folder = GbkWidePath(gbkPath.substr(0, lastSlash + 1));
    return !folder.empty() && CreateWideDirectories(folder);
}

bool CreateOsDirectories(const std::string& osPath) {
    const std::wstring path = WidePath(osPath);
    return !path.empty() && CreateWideDirectories(path);
}

bool RemoveOsFile(const std::string& osPath) {
    const std::wstring path = WidePath(osPath);
    return !path.empty() && ::DeleteFileW(path.c_str()) != 0;
}

bool SetCurrentDirectory(std::string_view gbkPath) {
    const std::wstring path = GbkWidePath(gbkPath);
    return !path.empty() && ::SetCurrentDirectoryW(path.c_str()) != 0;
}

bool SetCurrentOsDirectory(const std::string& osPath) {
    const std::wstring path = WidePath(osPath);
    return !path.empty() && ::SetCurrentDirectoryW(path.c_str()) != 0;
}

std::string OsPathForDisplay(std::string_view osPath) {
    std::string shown(osPath);
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

std::string RunOsDirectory() {
    std::wstring executable(MAX_PATH, L'\0');
    // GetModuleFileNameW signals truncation by filling the whole buffer, so the buffer doubles
    // from MAX_PATH until the name fits, giving up with "." past 32768 units.
    for (;;) {
        const DWORD size = static_cast<DWORD>(executable.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, executable.data(), size);
        if (length == 0)
            return ".";
        if (length < size) {
            executable.resize(length);
            break;
        }
        if (executable.size() >= 32768)
            return ".";
        executable.resize(executable.size() * 2);  // cut short: try a larger buffer
    }
    // The long-path prefix is stripped so the result reads as an ordinary drive path.
    if (executable.starts_with(L"\\\\?\\"))
        executable.erase(0, 4);
    std::string folder = Utf8FromWide(executable);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::size_t slash = folder.rfind('/');
    if (folder.empty() || slash == std::string::npos)
        return ".";
    folder.resize(slash);
    return folder;
}

Text RunDirectory() {
    return Utf8ToGbk(RunOsDirectory());
}

}  // namespace melvara::platform
