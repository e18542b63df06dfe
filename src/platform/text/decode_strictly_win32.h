#pragma once

// The system's conversion from a code page to UTF-16, refusing what it would
// otherwise turn into a character of its own choosing.

#include <string>
#include <string_view>

namespace melvara::platform {

// Appends the conversion of bytes from codePage to out; false, with nothing
// appended, when the system refuses any of them (a malformed sequence, or a
// character the code page does not hold).
bool DecodeStrictly(unsigned codePage, std::string_view bytes, std::u16string& out);

}  // namespace melvara::platform
