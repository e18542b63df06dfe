#pragma once

// Where songs go unless the user types another folder, and what a relative
// folder in FolderBox is relative to.

#include "text/text_types.h"

namespace melvara::app {

struct FolderPlace {
    // Made the current directory at start-up: a relative FolderBox path lands
    // beside the default folder.
    Text baseDirectory;
    // Ends in '/'.
    Text defaultFolder;
};

// Portable use (the program's directory is writable): "mp3" beside the
// program. Installed: "Melvara" in the user's music folder. Without a usable
// music folder ("") it stays beside the program, where creating it fails
// visibly later instead of landing somewhere unexpected.
FolderPlace ChooseFolderPlace(const Text& runDirectory, bool runDirectoryWritable,
                              const Text& musicDirectory);

// The choice for this process and user.
FolderPlace CurrentFolderPlace(const Text& runDirectory);

}  // namespace melvara::app
