#pragma once

// What the environment may set: the music site's host (optionally with a
// port) and the song size cap.

#include <cstdint>

#include "text/text_types.h"

namespace melvara::app {

// The host the program was built for (the MELVARA_SITE_HOST build setting).
Text BuiltSiteHost();

// MELVARA_SITE_HOST from the environment when set and not empty, else the
// built host.
Text SiteHost();

// "https://" + SiteHost() + "/laoge/500shou.htm": UrlBox's initial text.
Text PlaylistPageAddress();

// MELVARA_MAX_SONG_BYTES (a decimal count of bytes, above 0) when set and
// valid, else the default cap of 2 GiB.
std::uint64_t MaxSongBytes();

}  // namespace melvara::app
