#pragma once

// The upper halves (bytes A0..FF) of the ISO-8859 parts that Windows has no
// code page for; bytes below A0 are the same code points as the bytes.

#include <array>
#include <optional>
#include <string_view>

namespace melvara::platform {

using LatinUpperHalf = std::array<char16_t, 96>;

// The table of an encoding by its web name ("ISO-8859-10", "ISO-8859-14",
// "ISO-8859-16"); nullopt for any other.
std::optional<LatinUpperHalf> LatinTable(std::string_view encodingName);

}  // namespace melvara::platform
