#pragma once

// The UTF-16 paths the W file calls take, made from the program's UTF-8 ones.

#include <string>
#include <string_view>

namespace melvara::platform {

// The path for the W calls, '/' turned into '\'; a path too long for the plain
// form gets the "\\?\" one. Empty for a path that cannot be taken whole (empty,
// holding a zero, or not UTF-8).
std::wstring WidePath(std::string_view utf8Path);

// UTF-8 of a name or path the system gave; "" when it is not valid UTF-16.
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace melvara::platform
