#pragma once

// The conversions behind codepage.h, one backend per system. Private to the
// platform layer: codepage.cpp gives them the system calls' shape (sizes,
// terminating zeros, buffers too small).

#include <string>
#include <string_view>

namespace melvara::platform::codepage_backend {

// Appends code page 936 `input` decoded to UTF-16: a malformed sequence becomes
// U+FFFD. False when the conversion is not available. (UTF-8 is the program's
// own on every system: codepage.cpp.)
bool DecodeGbk(std::string_view input, std::u16string& output);

// Appends `input` in code page 936: a character it cannot hold becomes the
// first character of `defaultChar` (null or "" meaning '?') and sets
// `usedDefault`. False when the conversion is not available.
bool EncodeGbk(std::u16string_view input, const char* defaultChar, std::string& output,
               bool& usedDefault);

}  // namespace melvara::platform::codepage_backend
