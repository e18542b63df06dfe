/*
 * Decodes and encodes UTF-8 against UTF-16 code units, and moves units in and out of little-endian
 * byte buffers. DecodeUtf8 and EncodeUtf8 build on the surrogate helpers from the header and on
 * AppendUtf16. Utf8PrefixLength picks a cut point so that a long UTF-8 text can be decoded in
 * pieces. None of these functions keeps any state between calls.
 */
#include "text/unicode.h"

#include <algorithm>

namespace melvara::text {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx, which is 0x80 through 0xBF.
bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// Example: U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD800 + 0x3D = 0xD83D and its
// low ten bits give 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& output, char32_t codePoint) {
    if (codePoint < 0x10000) {
        output.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    output.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    output.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

void DecodeUtf8(std::string_view utf8, std::u16string& output) {
    output.reserve(output.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        if (first < 0x80) {
            output.push_back(first);
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow and, for the
        // first of them, a narrower range that rules out overlong forms,
        // encoded surrogates and values past U+10FFFF.
        int trailCount = 0;
        char32_t codePoint = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (first >= 0xC2 && first <= 0xDF) {
            trailCount = 1;
            codePoint = first & 0x1F;
        } else if (first >= 0xE0 && first <= 0xEF) {
            trailCount = 2;
            codePoint = first & 0x0F;
            low = first == 0xE0 ? 0xA0 : low;
            high = first == 0xED ? 0x9F : high;
        } else if (first >= 0xF0 && first <= 0xF4) {
            trailCount = 3;
            codePoint = first & 0x07;
            low = first == 0xF0 ? 0x90 : low;
            high = first == 0xF4 ? 0x8F : high;
        } else {
            output.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool complete = true;
        for (int k = 0; k < trailCount; ++k, ++next) {
            if (next >= utf8.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(utf8[next]);
            if (byte < low || byte > high) {
                complete = false;
                break;
            }
            // Each continuation byte adds six bits. For E4 B8 AD, 0x4 becomes 0x138 and then
            // 0x4E2D.
            codePoint = (codePoint << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (complete) {
            AppendUtf16(output, codePoint);
        } else {
            output.push_back(kReplacementCharacter);
        }
        // When a byte breaks the sequence, the loop stops before advancing, so next points at that
        // byte and it is read again as a new start. E0 80 gives two U+FFFD: 0x80 falls below E0's
        // floor of A0 and then counts as a stray continuation. E2 82 41 gives U+FFFD followed by
        // 'A'.
        i = next;
    }
}

std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t limit) {
    // With a limit of at least 4, limit - back stays at 1 or more. A non-empty text therefore
    // always yields a prefix of at least one byte.
    limit = std::max<std::size_t>(limit, 4);
    if (utf8.size() <= limit) {
        return utf8.size();
    }
    // A character or an ill-formed subsequence spans at most three continuation
    // bytes, so after four of them in a row a new one has begun.
    for (std::size_t back = 0; back < 4; ++back) {
        // utf8[limit] exists because size exceeds limit. A cut in front of it takes exactly limit
        // bytes.
        if (!IsContinuation(utf8[limit - back])) {
            return limit - back;
        }
    }
    return limit;
}

void EncodeUtf8(std::u16string_view utf16, std::string& output) {
    output.reserve(output.size() + utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t codePoint = utf16[i];
        // Example: D83D DE00 combines to 0x1F600, which is encoded as F0 9F 98 80. A high
        // surrogate without a following low one falls through to the next branch.
        if (IsHighSurrogate(utf16[i]) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            codePoint = CombineSurrogates(utf16[i], utf16[i + 1]);
            ++i;
        } else if (IsSurrogate(utf16[i])) {
            codePoint = kReplacementCharacter;
        }
        if (codePoint < 0x80) {
            output.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            output.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            output.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            output.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            output.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            output.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            output.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            output.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
}

WideText PackUtf16Le(std::u16string_view units) {
    WideText bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // The low byte comes first, so 0x4E2D is stored as 2D 4E.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

std::u16string UnpackUtf16Le(std::span<const std::uint8_t> bytes) {
    // Integer division drops an odd trailing byte.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return units;
}

}  // namespace melvara::text
