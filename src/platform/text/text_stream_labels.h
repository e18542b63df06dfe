#pragma once

// The charset names a text stream accepts: the labels of the web's encoding
// standard, each naming one encoding. Any other name (a converter the system
// happens to have, "utf-32", "ibm037", ...) names no encoding.

#include <optional>
#include <string_view>

namespace melvara::platform {

// How the stream turns an encoding's bytes into UTF-16.
enum class Decoder {
    kUtf8,         // the program's own UTF-8 decoder
    kGbk,          // the program's own code page 936 tables
    kCodePage,     // the system's converter: iconvName on Linux, codePage on Windows
    kReplacement,  // encodings the web refuses to decode: one U+FFFD for any bytes
    kUserDefined,  // bytes 80..FF become U+F780..U+F7FF
};

struct WebEncoding {
    std::string_view name;  // as the standard spells it: "UTF-8", "windows-1252", ...
    Decoder decoder;
    // For Decoder::kCodePage: the iconv converter, and the Windows code page
    // (0 where Windows has none and the program decodes the encoding itself).
    const char* iconvName;
    unsigned codePage;
};

// The encoding label names, with ASCII letter case ignored and ASCII white
// space trimmed at both ends; nullopt when it is no label of the standard.
std::optional<WebEncoding> FindWebEncoding(std::string_view label);

}  // namespace melvara::platform
