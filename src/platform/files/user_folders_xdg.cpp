/*
 * Finds the user's folders on Linux. Home comes from HOME, else from the password entry of the
 * effective user. Music comes from the last valid XDG_MUSIC_DIR line of user-dirs.dirs in the
 * configuration folder, else from home + "/Music". Parsing works on string_views that shrink from
 * the front. Writability is checked with stat and faccessat, not by making a file.
 */
#include "platform/files/user_folders_xdg.h"

#include "platform/files/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace melvara::platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string AccountHome() {
    // getpwuid_r with a buffer of its own: nothing shared with other threads.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, so 16384 is used then; a buffer that is too
    // small makes getpwuid_r fail, and "" is returned.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::string();
    }
    return found->pw_dir;
}

std::string WithoutTrailingSlashes(std::string path) {
    // Keeps a lone "/" for the root: "/home/u//" becomes "/home/u", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The value of one line `XDG_MUSIC_DIR="..."`, unescaped and with "$HOME"
// replaced; false when the line assigns something else or is malformed.
bool ParseMusicLine(std::string_view line, std::string_view home, std::string& value) {
    constexpr std::string_view kKey = "XDG_MUSIC_DIR";
    constexpr std::string_view kHome = "$HOME";
    // Captures line by reference, so each call moves the caller's view past the blanks.
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skipBlanks();
    if (!line.starts_with(kKey)) {
        return false;
    }
    line.remove_prefix(kKey.size());
    skipBlanks();
    if (!line.starts_with('=')) {
        return false;
    }
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"')) {
        return false;
    }
    line.remove_prefix(1);

    std::string path;
    if (line.starts_with(kHome)) {
        line.remove_prefix(kHome.size());
        // After "$HOME" only '/' or the closing quote may follow; `"$HOME"` alone gives home
        // itself.
        if (!line.starts_with('/') && !line.starts_with('"')) {
            return false;  // "$HOMEX" is some other variable
        }
        path = home;
    } else if (!line.starts_with('/')) {
        return false;  // only the two forms the file defines
    }
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        // A backslash takes the next character literally, so `\"` adds a quote without closing the
        // value; a backslash at the very end is kept as it is.
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        path += c;
    }
    // An unclosed quote is rejected. An empty path happens for `"$HOME"` when home is passed as ""
    // (the root home), and it is rejected too. Text after the closing quote is ignored.
    if (!closed || path.empty()) {
        return false;
    }
    value = WithoutTrailingSlashes(std::move(path));
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    // A missing or unreadable file yields an empty text, which gives no lines and so the home +
    // "/Music" default.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace

UserEnvironment CurrentUserEnvironment() {
    UserEnvironment environment{Environment("HOME"), Environment("XDG_CONFIG_HOME")};
    if (environment.home.empty()) {
        environment.home = AccountHome();
    }
    return environment;
}

std::string MusicDirectoryFromUserDirs(std::string_view userDirsText, std::string_view home) {
    std::string music;
    while (!userDirsText.empty()) {
        // A last line without '\n' gives npos: substr takes the rest and remove_prefix empties the
        // view, which ends the loop.
        const std::size_t end = userDirsText.find('\n');
        const std::string_view line = userDirsText.substr(0, end);
        userDirsText.remove_prefix(end == std::string_view::npos ? userDirsText.size() : end + 1);
        std::string value;
        if (ParseMusicLine(line, home, value)) {
            // A later valid line overwrites an earlier one; malformed lines leave music as it was.
            music = std::move(value);
        }
    }
    return music;
}

std::string UserMusicDirectory(const UserEnvironment& environment) {
    const std::string home = WithoutTrailingSlashes(environment.home);
    // A relative home is rejected, so no music path is built from it.
    if (home.empty() || home.front() != '/') {
        return std::string();
    }
    // A relative XDG_CONFIG_HOME is invalid and is ignored.
    const std::string configHome = environment.configHome.starts_with('/')
                                       ? WithoutTrailingSlashes(environment.configHome)
                                       : home + "/.config";
    std::string music = MusicDirectoryFromUserDirs(ReadWholeFile(configHome + "/user-dirs.dirs"),
                                                   home == "/" ? "" : home);
    if (music.empty()) {
        music = (home == "/" ? "" : home) + "/Music";
    }
    return music;
}

std::string CurrentUserHomeDirectory() {
    return CurrentUserEnvironment().home;
}

std::string CurrentUserMusicDirectory() {
    return UserMusicDirectory(CurrentUserEnvironment());
}

bool IsWritableDirectory(const std::string& path) {
    // An embedded NUL would cut the path short at c_str(), so such a path is refused.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat info {};
    // Making a file needs both write and search rights on the directory; AT_EACCESS checks them
    // with the effective IDs, the same user AccountHome looks up.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace melvara::platform
