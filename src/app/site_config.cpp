/*
 * Reads the site host and the song size cap from the environment, falling back to the build-time
 * host and the download default. The host is turned from UTF-8 into GBK and used to build the
 * playlist page address.
 */
#include "app/site_config.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "http/song_fetch.h"
#include "platform/text/codepage.h"

#ifndef MELVARA_BUILT_SITE_HOST
#error "MELVARA_BUILT_SITE_HOST must be defined by the build"
#endif

namespace melvara::app {

Text BuiltSiteHost() {
    return MELVARA_BUILT_SITE_HOST;
}

Text SiteHost() {
    const char* fromEnvironment = std::getenv("MELVARA_SITE_HOST");
    // A variable that is set but empty counts as unset.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return platform::Utf8ToGbk(fromEnvironment);
    }
    return BuiltSiteHost();
}

Text PlaylistPageAddress() {
    return "https://" + SiteHost() + "/laoge/500shou.htm";
}

std::uint64_t MaxSongBytes() {
    const char* fromEnvironment = std::getenv("MELVARA_MAX_SONG_BYTES");
    if (fromEnvironment == nullptr) {
        return http::kDefaultMaxSongBytes;
    }
    // Digits only: no sign, blank or unit, and nothing that overflows.
    const char* end = fromEnvironment + std::strlen(fromEnvironment);
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(fromEnvironment, end, value);
    // The first-digit test also catches an empty value. "10M" stops early at 'M', too many digits
    // overflow into an error, and "0" fails the last test, so all three give the default.
    if (fromEnvironment == end || *fromEnvironment < '0' || *fromEnvironment > '9' ||
        error != std::errc() || stop != end || value == 0) {
        return http::kDefaultMaxSongBytes;
    }
    return value;
}

}  // namespace melvara::app
