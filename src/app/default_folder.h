#pragma once

// Where songs go unless the user types another folder, and what a relative
// folder in FolderBox is relative to.

#include <string>

namespace melvara::app {

struct FolderPlace {
    // Made the current directory at start-up: a relative FolderBox path lands
    // beside the default folder.
    std::string baseDirectory;
    // Ends in '/'.
    std::string defaultFolder;
};

// Portable use (the program's directory is writable): "mp3" beside the
// program. Installed: "Melvara" in the user's music folder. Without a usable
// music folder ("") it stays beside the program, where creating it fails
// visibly later instead of landing somewhere unexpected.
FolderPlace ChooseFolderPlace(const std::string& runDirectory, bool runDirectoryWritable,
                              const std::string& musicDirectory);

// The choice for this process and user.
FolderPlace CurrentFolderPlace(const std::string& runDirectory);

}  // namespace melvara::app
