#pragma once

// Song names come from a web page; these turn one into a file name that stays
// inside the download folder.

#include <cstddef>
#include <string_view>

#include "text/text_types.h"

namespace melvara::app {

inline constexpr std::string_view kSongFileExtension = ".mp3";
// The longest file name most Linux file systems accept, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The file name part (GBK, without ".mp3") for a song, valid on Linux and on
// Windows alike: '/', '\', '<', '>', ':', '"', '|', '?', '*', NUL, control
// characters and malformed bytes become '_'; an empty name, "." and ".." become
// "_"; a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 in any case,
// also before a '.') gets a '_' in front; the name is cut at a character
// boundary so that its UTF-8 form takes at most maxUtf8Bytes (by default what
// leaves room for ".mp3" in 255 bytes). Trailing dots and blanks stay: the part
// is always followed by ".mp3" or " (".
Text SongFileName(std::string_view name,
                  std::size_t maxUtf8Bytes = kMaxFileNameBytes - kSongFileExtension.size());

}  // namespace melvara::app
