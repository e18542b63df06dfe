#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "platform/files/user_folders.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_path.h"

namespace melvara::platform {

namespace {

struct CoTaskMemFreer {
    void operator()(wchar_t* memory) const { ::CoTaskMemFree(memory); }
};

// Probe files of one process get names of their own.
std::atomic<unsigned> probeCounter{0};

// The known folder in the program's path form: UTF-8, '/' between names, no
// '/' at the end; "" when the system has none.
std::string KnownFolder(REFKNOWNFOLDERID folder) {
    wchar_t* path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    // The system allocates the path even for some failures: it is freed either way.
    const std::unique_ptr<wchar_t, CoTaskMemFreer> owned(path);
    if (FAILED(result) || path == nullptr) {
        return std::string();
    }
    std::string utf8 = Utf8FromWide(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    // "C:/" keeps its slash: "C:" alone would name the drive's current directory.
    while (utf8.size() > 3 && utf8.back() == '/') {
        utf8.pop_back();
    }
    return utf8;
}

}  // namespace

std::string CurrentUserHomeDirectory() {
    return KnownFolder(FOLDERID_Profile);
}

std::string CurrentUserMusicDirectory() {
    return KnownFolder(FOLDERID_Music);
}

bool IsWritableDirectory(const std::string& path) {
    const std::wstring directory = WidePath(path);
    if (directory.empty()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // Access rights on Windows are more than a read-only flag: only making a
    // file tells. The probe goes when its handle closes.
    std::wstring base = directory;
    if (base.back() != L'\\') {
        base += L'\\';
    }
    base += L".melvara-write-probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring probe = base + std::to_wstring(probeCounter.fetch_add(1));
        const Win32Handle file(::CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file) {
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

}  // namespace melvara::platform
