#pragma once

// The conversions behind codepage.h, one backend per system. Private to the
// platform layer: codepage.cpp gives them the system calls' shape (sizes,
// terminating zeros, buffers too small).

#include <string>
#include <string_view>

namespace melvara::platform::codepage_backend {

enum class Encoding { kGbk, kUtf8 };

// Appends `input` decoded to UTF-16: a malformed sequence becomes U+FFFD.
// False when the conversion is not available.
bool Decode(Encoding encoding, std::string_view input, std::u16string& output);

// Appends `input` encoded: a character the encoding cannot hold becomes the
// first character of `defaultChar` (null or "" meaning '?') and sets
// `usedDefault`. False when the conversion is not available.
bool Encode(Encoding encoding, std::u16string_view input, const char* defaultChar,
            std::string& output, bool& usedDefault);

}  // namespace melvara::platform::codepage_backend
