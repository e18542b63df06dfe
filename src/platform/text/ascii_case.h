#pragma once

// ASCII letter-case comparisons for protocol text (header names, schemes,
// automation object names); bytes of 0x80 and above compare as they are.

#include <string_view>

namespace melvara::platform {

bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace melvara::platform
