/*
 * Picks the download base directory and default folder. The program's directory is used when it is
 * writable or no music folder is known; otherwise a Melvara folder inside the music directory is
 * used.
 */
#include "app/default_folder.h"

#include "app/startup.h"
#include "platform/files/user_folders.h"

namespace melvara::app {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

FolderPlace ChooseFolderPlace(const std::string& runDirectory, bool runDirectoryWritable,
                              const std::string& musicDirectory) {
    if (runDirectoryWritable || musicDirectory.empty()) {
        return {runDirectory, DefaultFolder(runDirectory)};
    }
    const std::string music = WithoutTrailingSlashes(musicDirectory);
    // A music path of "/home/u/Music/" gives base "/home/u/Music" and folder
    // "/home/u/Music/Melvara/". A path of only slashes trims to "", so the base becomes "/".
    return {music.empty() ? "/" : music, music + "/Melvara/"};
}

FolderPlace CurrentFolderPlace(const std::string& runDirectory) {
    if (platform::IsWritableDirectory(runDirectory)) {
        return ChooseFolderPlace(runDirectory, true, std::string());
    }
    return ChooseFolderPlace(runDirectory, false, platform::CurrentUserMusicDirectory());
}

}  // namespace melvara::app
