#pragma once

// The user's own folders, for a program that is installed where the user may
// not write: the music folder, and whether a directory is writable. Paths are
// the operating system's (UTF-8), with '/' between names on every system.

#include <string>

namespace melvara::platform {

// The home folder of the user running the program; "" when there is none.
// Linux: HOME, else the account's. Windows: the known folder Profile.
std::string CurrentUserHomeDirectory();

// The music folder of the user running the program; "" when there is none.
// Linux: see user_folders_xdg.h. Windows: the known folder Music.
std::string CurrentUserMusicDirectory();

// True when the path (UTF-8) names a directory in which this process may
// create files.
bool IsWritableDirectory(const std::string& path);

}  // namespace melvara::platform
