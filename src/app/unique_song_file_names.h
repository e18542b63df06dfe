#pragma once

// Every song of a list gets a file of its own, even when two names come out
// the same once made into file names.

#include <vector>

#include "text/text_types.h"

namespace melvara::app {

struct SongNaming {
    Text name;    // as the list shows it (GBK)
    Text songId;  // as the list shows it (GBK)
};

// The file names (GBK, with ".mp3") for the songs, in list order. The first
// song keeps "<name>.mp3"; a later one whose file name would equal an earlier
// one's (also when they differ only in letter case, for folders on disks that
// ignore it) gets "<name> (<song ID>).mp3", and if that is taken too
// "<name> (<song ID>) (<n>).mp3" with the smallest free n from 2. Each name
// fits in 255 bytes on disk. The same list always gives the same names.
std::vector<Text> UniqueSongFileNames(const std::vector<SongNaming>& songs);

}  // namespace melvara::app
