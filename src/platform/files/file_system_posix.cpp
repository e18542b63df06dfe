/*
 * Implements the file-system calls with POSIX and std::filesystem. GBK paths go through ToOsPath
 * to UTF-8, and an empty result stands for a path the system cannot take, which every caller
 * treats as failure. The run directory comes from the /proc/self/exe link.
 */
#include "platform/files/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/text/codepage.h"

namespace melvara::platform {

namespace {

// The UTF-8 form the operating system takes, or "" for a path it could not
// take whole (empty, or holding a zero byte, which would cut it short).
std::string ToOsPath(std::string_view gbkPath) {
    // Both kinds of unusable path map to "", the one failure marker that every caller checks.
    if (gbkPath.empty() || gbkPath.find('\0') != std::string_view::npos)
        return std::string();
    return GbkToUtf8(gbkPath);
}

}  // namespace

int PathIsDirectory(std::string_view gbkPath) {
    const std::string path = ToOsPath(gbkPath);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return 0;
    return S_ISDIR(info.st_mode) ? kFileAttributeDirectory : 0;
}

bool MakeSureDirectoryPathExists(std::string_view gbkPath) {
    const std::size_t lastSlash = gbkPath.rfind('/');
    if (lastSlash == std::string_view::npos)
        return true;  // nothing to create
    // The slash is kept, so for "a/b/c" the folder is "a/b/"; creation errors are ignored and only
    // the final is_directory check decides the result.
    const std::string folder = ToOsPath(gbkPath.substr(0, lastSlash + 1));
    if (folder.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

bool CreateOsDirectories(const std::string& osPath) {
    if (osPath.empty() || osPath.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    std::filesystem::create_directories(osPath, error);
    return std::filesystem::is_directory(osPath, error);
}

bool RemoveOsFile(const std::string& osPath) {
    // unlink removes only the directory entry, so a file that another descriptor holds stays
    // readable through it.
    return !osPath.empty() && osPath.find('\0') == std::string::npos && unlink(osPath.c_str()) == 0;
}

bool SetCurrentDirectory(std::string_view gbkPath) {
    const std::string path = ToOsPath(gbkPath);
    return !path.empty() && chdir(path.c_str()) == 0;
}

bool SetCurrentOsDirectory(const std::string& osPath) {
    return !osPath.empty() && osPath.find('\0') == std::string::npos && chdir(osPath.c_str()) == 0;
}

std::string OsPathForDisplay(std::string_view osPath) {
    return std::string(osPath);
}

std::string RunOsDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without the link, or for a bare name with no parent, the result is ".".
    if (error || !executable.has_parent_path())
        return ".";
    std::string folder = executable.parent_path().string();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();  // "/" itself gives ""
    return folder;
}

Text RunDirectory() {
    // Characters GBK cannot hold become '?' here, while RunOsDirectory keeps them.
    return Utf8ToGbk(RunOsDirectory());
}

}  // namespace melvara::platform
