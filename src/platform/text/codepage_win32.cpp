#include <windows.h>

#include <climits>

#include "platform/text/codepage.h"
#include "platform/text/codepage_backend.h"
#include "platform/text/decode_strictly_win32.h"
#include "text/unicode.h"

// The system's own conversions. The code page is always named: the ANSI code
// page of the machine may be anything, and this program's texts are code page
// 936 whatever it is.
//
// The system decodes a malformed code page 936 sequence to '?' and may swallow
// the byte after a stray lead byte (a quote or '<' of a page), and it turns each
// half of a surrogate pair into its own default character. The program means
// what the Linux backend gives: a malformed sequence becomes one U+FFFD and the
// next byte is decoded on its own; one character that code page 936 cannot
// hold becomes one default character. So code page 936 text is cut into
// well-formed runs before the system sees it. UTF-8 is the program's own
// decoder on both systems: the system's counts U+FFFD differently for overlong
// forms, encoded surrogates and code points past U+10FFFF.

namespace melvara::platform {

namespace {

using text::kReplacementCharacter;

bool IsGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
bool IsGbkTrail(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// Bytes of the well-formed character at `pos`: 1 or 2, or 0 when it is malformed.
std::size_t GbkCharacterLength(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte <= 0x80)
        return 1;  // ASCII, and the euro sign
    if (IsGbkLead(byte) && pos + 1 < text.size() &&
        IsGbkTrail(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 0;
}

// A run of well-formed characters: in one call, or, when the table lacks one of
// them, character by character.
bool DecodeGbkRun(std::string_view run, std::u16string& output) {
    if (DecodeStrictly(kCodePageGbk, run, output))
        return true;
    for (std::size_t pos = 0; pos < run.size();) {
        const std::size_t length = GbkCharacterLength(run, pos);
        if (!DecodeStrictly(kCodePageGbk, run.substr(pos, length), output))
            output.push_back(kReplacementCharacter);
        pos += length;
    }
    return true;
}

// Each surrogate pair, and each lone surrogate, becomes one U+FFFD, which code
// page 936 does not hold either: one character, one default character.
std::u16string OneUnitPerCharacter(std::u16string_view wide) {
    std::u16string units;
    units.reserve(wide.size());
    for (std::size_t pos = 0; pos < wide.size(); ++pos) {
        if (!text::IsSurrogate(wide[pos])) {
            units.push_back(wide[pos]);
            continue;
        }
        if (text::IsHighSurrogate(wide[pos]) && pos + 1 < wide.size() &&
            text::IsLowSurrogate(wide[pos + 1]))
            ++pos;
        units.push_back(kReplacementCharacter);
    }
    return units;
}

// Appends the system's code page 936 conversion of `wide`; false when it fails.
bool SystemEncodeGbk(std::u16string_view wide, const char* defaultChar, std::string& output,
                     bool& usedDefault) {
    if (wide.empty())
        return true;
    if (wide.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const auto* input = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = static_cast<int>(wide.size());
    const char* fallback = defaultChar != nullptr && defaultChar[0] != '\0' ? defaultChar : nullptr;
    BOOL used = FALSE;
    const int bytes =
        ::WideCharToMultiByte(kCodePageGbk, 0, input, length, nullptr, 0, fallback, &used);
    if (bytes <= 0)
        return false;
    const std::size_t start = output.size();
    output.resize(start + static_cast<std::size_t>(bytes));
    if (::WideCharToMultiByte(kCodePageGbk, 0, input, length, output.data() + start, bytes,
                              fallback, &used) != bytes) {
        output.resize(start);
        return false;
    }
    usedDefault = usedDefault || used != FALSE;
    return true;
}

}  // namespace

namespace codepage_backend {

bool DecodeGbk(std::string_view text, std::u16string& output) {
    std::size_t runStart = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = GbkCharacterLength(text, pos);
        if (length != 0) {
            pos += length;
            continue;
        }
        DecodeGbkRun(text.substr(runStart, pos - runStart), output);
        output.push_back(kReplacementCharacter);
        runStart = ++pos;
    }
    return DecodeGbkRun(text.substr(runStart), output);
}

bool EncodeGbk(std::u16string_view input, const char* defaultChar, std::string& output,
               bool& usedDefault) {
    return SystemEncodeGbk(OneUnitPerCharacter(input), defaultChar, output, usedDefault);
}

}  // namespace codepage_backend

}  // namespace melvara::platform
