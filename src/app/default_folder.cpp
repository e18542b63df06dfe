#include "app/default_folder.h"

#include "app/startup.h"
#include "platform/user_folders.h"

namespace melvara::app {

namespace {

Text WithoutTrailingSlashes(Text path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

FolderPlace ChooseFolderPlace(const Text& runDirectory, bool runDirectoryWritable,
                              const Text& musicDirectory) {
    if (runDirectoryWritable || musicDirectory.empty()) {
        return {runDirectory, DefaultFolder(runDirectory)};
    }
    const Text music = WithoutTrailingSlashes(musicDirectory);
    return {music.empty() ? "/" : music, music + "/Melvara/"};
}

FolderPlace CurrentFolderPlace(const Text& runDirectory) {
    if (platform::IsWritableDirectory(runDirectory)) {
        return ChooseFolderPlace(runDirectory, true, Text());
    }
    return ChooseFolderPlace(runDirectory, false,
                             platform::UserMusicDirectory(platform::CurrentUserEnvironment()));
}

}  // namespace melvara::app
