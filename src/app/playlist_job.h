#pragma once

// The playlist parsing job: ParseButton empties the song list and starts a
// thread that fetches the playlist page, appends one row per song and cuts each
// song's MP3 link out of its download page.

#include <cstdint>
#include <optional>
#include <string_view>

#include "http/fetch_error.h"
#include "text/text_types.h"

namespace melvara::regex {
class RegexObject;
}

namespace melvara::app {

struct JobWindow;
class ParseProgress;

// A song's MP3 link is cut out of its download page between these markers and
// written with them; a page without them gives the two markers alone.
inline constexpr std::string_view kMp3LinkFront = "https://mp3";
inline constexpr std::string_view kMp3LinkBack = ".mp3";

// The click handler, on the window's thread: starts a new list generation,
// deletes all rows and starts ParsePlaylist on a thread of its own. A job
// still running from an earlier click writes nothing more and stops at its
// next song.
void OnParseClicked(const JobWindow& window);

// The job. Returns when every song has been handled, or as soon as the list
// it fills has been replaced or the window is gone. A playlist page that
// cannot be fetched leaves the list empty and tells the user why. Reports how
// far it has got into progress.
void ParsePlaylist(const JobWindow& window, std::int32_t generation, ParseProgress& progress);

// Runs the song pattern over a playlist page's body (UTF-8, read up to its
// first zero byte); the songs are regex's matches, group 1 the ID and group 2
// the name. False when the search failed, with no songs. The body is taken
// over and let go early, so a large page is held at most about three times.
bool SearchPlaylistPage(regex::RegexObject& regex, Bytes body);
// Why the playlist page gave nothing to parse: the fetch's own reason when it
// gives one, else no response (status 0) or a status outside 200-299; nothing
// for a page to parse.
std::optional<http::FetchError> PlaylistFetchFailure(
    int status, http::FetchError error = http::FetchError::None);

// The address of a song's download page on the site.
Text DownloadPageAddress(const Text& songId);

// Jobs started and not yet ended.
int ParseJobsRunning();

}  // namespace melvara::app
