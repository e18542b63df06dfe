#pragma once

// Where the desktop's user-directory settings put the music folder on Linux.

#include <string>
#include <string_view>

namespace melvara::platform {

// The two environment values the music folder depends on, as the operating
// system gives them (UTF-8).
struct UserEnvironment {
    std::string home;        // HOME, else the account's home directory
    std::string configHome;  // XDG_CONFIG_HOME; "" when unset
};

UserEnvironment CurrentUserEnvironment();

// The music folder that a user-dirs.dirs text names with XDG_MUSIC_DIR, in the
// file's two forms: "$HOME/..." (below home) and an absolute path. "" when the
// text names none. The last assignment wins; a trailing '/' is dropped.
std::string MusicDirectoryFromUserDirs(std::string_view userDirsText, std::string_view home);

// XDG_MUSIC_DIR from the user-dirs.dirs in the configuration folder
// (XDG_CONFIG_HOME when it is absolute, else home + "/.config"), otherwise
// home + "/Music". The operating system's path (UTF-8); "" when there is no
// home.
std::string UserMusicDirectory(const UserEnvironment& environment);

}  // namespace melvara::platform
