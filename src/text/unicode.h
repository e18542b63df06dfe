#pragma once

// Unicode pieces that every layer shares and that need no platform service:
// surrogate pairs, UTF-8 in both directions, and wide text as UTF-16LE bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace melvara::text {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr char32_t CombineSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
}

// Appends codePoint as one unit, or as a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& output, char32_t codePoint);

// Appends utf8 decoded to UTF-16. Each maximal ill-formed subsequence (a cut-off
// sequence, an overlong form, an encoded surrogate, a value past U+10FFFF, a
// stray continuation or a byte that never starts a sequence) becomes one U+FFFD,
// as the Unicode standard recommends and web browsers do.
void DecodeUtf8(std::string_view utf8, std::u16string& output);

// How many leading bytes of utf8 can be decoded on their own and give the same
// units as they do inside the whole: a cut in front of a byte that is no
// continuation byte never splits an ill-formed subsequence or a character.
// At most `limit` bytes, and at least one byte when utf8 is not empty.
std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t limit);

// Appends utf16 encoded as UTF-8; a lone surrogate becomes U+FFFD.
void EncodeUtf8(std::u16string_view utf16, std::string& output);

// Wide text <-> code units. An odd last byte is ignored.
WideText PackUtf16Le(std::u16string_view units);
std::u16string UnpackUtf16Le(std::span<const std::uint8_t> bytes);

}  // namespace melvara::text
