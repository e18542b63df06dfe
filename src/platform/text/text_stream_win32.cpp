#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/codepage.h"
#include "platform/text/decode_strictly_win32.h"
#include "platform/text/latin_tables.h"
#include "platform/text/text_stream_backend.h"
#include "text/unicode.h"

// The Windows backend of the text stream: MultiByteToWideChar with the code
// page the labels table names (never the ANSI default), and the program's own
// decoders for the encodings Windows (or wine) has no code page for.
//
// The system turns a malformed sequence into a character of its choosing (a
// '?', a private-use or a middle dot, which code page 936 may well hold), and
// may swallow the byte after a stray lead byte. The program means what the
// Linux backend gives: one U+FFFD, and the next byte read on its own. So the
// system decodes strictly, and only where it refuses is the input walked one
// character at a time.

namespace melvara::platform {
namespace {

using text::kReplacementCharacter;

std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The longest character of the code page in bytes. EUC-JP's JIS X 0212 part
// takes three.
std::size_t LongestCharacter(UINT codePage) {
    CPINFO info{};
    const std::size_t reported = ::GetCPInfo(codePage, &info) ? info.MaxCharSize : 2;
    return codePage == 20932 ? 3 : reported;
}

std::optional<std::u16string> DecodeWithSystem(UINT codePage, std::string_view bytes) {
    if (!::IsValidCodePage(codePage)) {
        return std::nullopt;
    }
    std::u16string out;
    if (DecodeStrictly(codePage, bytes, out)) {
        return out;
    }
    const std::size_t longest = LongestCharacter(codePage);
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t taken = 0;
        for (std::size_t length = 1; length <= longest && pos + length <= bytes.size(); ++length) {
            if (DecodeStrictly(codePage, bytes.substr(pos, length), out)) {
                taken = length;
                break;
            }
        }
        if (taken != 0) {
            pos += taken;
            continue;
        }
        out.push_back(kReplacementCharacter);
        // What is left is too short for one character: a sequence cut off at the end.
        pos = bytes.size() - pos < longest ? bytes.size() : pos + 1;
    }
    return out;
}

std::u16string DecodeLatin(const LatinUpperHalf& upper, std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0xA0 ? byte : upper[byte - 0xA0]);
    }
    return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    for (std::size_t pos = 0; pos + 1 < bytes.size(); pos += 2) {
        const auto first = static_cast<unsigned char>(bytes[pos]);
        const auto second = static_cast<unsigned char>(bytes[pos + 1]);
        out.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    if (bytes.size() % 2 != 0) {
        out.push_back(kReplacementCharacter);  // half a unit at the end
    }
    return out;
}

// gb18030 where the system has no code page 54936 (wine): one and two bytes
// as code page 936, each four-byte sequence as U+FFFD. No four-byte character
// is in code page 936, so the text read from the stream is the same.
std::u16string DecodeGb18030WithoutSystem(std::string_view bytes) {
    std::u16string out;
    const auto at = [&](std::size_t pos) { return static_cast<unsigned char>(bytes[pos]); };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    std::size_t runStart = 0;
    std::size_t pos = 0;
    const auto flushRun = [&] { out += GbkToUtf16(bytes.substr(runStart, pos - runStart)); };
    while (pos < bytes.size()) {
        if (isLead(at(pos)) && pos + 3 < bytes.size() && isDigit(at(pos + 1)) &&
            isLead(at(pos + 2)) && isDigit(at(pos + 3))) {
            flushRun();
            out.push_back(kReplacementCharacter);
            pos += 4;
            runStart = pos;
        } else {
            pos += isLead(at(pos)) && pos + 1 < bytes.size() ? 2 : 1;
        }
    }
    pos = bytes.size();
    flushRun();
    return out;
}

enum class Iso2022JpState { kAscii, kRoman, kKatakana, kJis0208 };

// The state an escape sequence at the start of rest switches to; nullopt when
// rest starts with none.
std::optional<Iso2022JpState> EscapeTo(std::string_view rest) {
    if (rest.starts_with("\x1B(B")) {
        return Iso2022JpState::kAscii;
    }
    if (rest.starts_with("\x1B(J")) {
        return Iso2022JpState::kRoman;
    }
    if (rest.starts_with("\x1B(I")) {
        return Iso2022JpState::kKatakana;
    }
    if (rest.starts_with("\x1B$@") || rest.starts_with("\x1B$B")) {
        return Iso2022JpState::kJis0208;
    }
    return std::nullopt;
}

// ISO-2022-JP: escape sequences switch between ASCII, JIS X 0201 Roman and
// katakana, and JIS X 0208, whose pairs are decoded as EUC-JP (each byte with
// its high bit set) by the system.
std::u16string DecodeIso2022Jp(std::string_view bytes) {
    using State = Iso2022JpState;
    State state = State::kAscii;
    std::u16string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::string_view rest = bytes.substr(pos);
        if (const auto next = EscapeTo(rest)) {
            state = *next;
            pos += 3;
            continue;
        }
        const auto byte = static_cast<unsigned char>(rest.front());
        if (byte >= 0x80 || byte == 0x1B) {
            out.push_back(kReplacementCharacter);
            ++pos;
            continue;
        }
        switch (state) {
            case State::kAscii:
                out.push_back(byte);
                ++pos;
                break;
            case State::kRoman:
                out.push_back(byte == 0x5C ? u'\u00A5' : byte == 0x7E ? u'\u203E' : byte);
                ++pos;
                break;
            case State::kKatakana:
                out.push_back(byte >= 0x21 && byte <= 0x5F
                                  ? static_cast<char16_t>(0xFF61 + byte - 0x21)
                                  : kReplacementCharacter);
                ++pos;
                break;
            case State::kJis0208: {
                const std::string euc = rest.size() >= 2
                                            ? std::string{static_cast<char>(rest[0] | 0x80),
                                                          static_cast<char>(rest[1] | 0x80)}
                                            : std::string();
                if (!euc.empty() && DecodeStrictly(20932, euc, out)) {
                    pos += 2;
                } else {
                    out.push_back(kReplacementCharacter);
                    ++pos;
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::optional<std::u16string> DecodeCodePage(const WebEncoding& encoding,
                                             std::span<const std::uint8_t> bytes) {
    const std::string_view chars = AsChars(bytes);
    if (encoding.codePage != 0) {
        auto decoded = DecodeWithSystem(encoding.codePage, chars);
        if (!decoded && encoding.name == "gb18030") {
            return DecodeGb18030WithoutSystem(chars);
        }
        return decoded;
    }
    if (const auto table = LatinTable(encoding.name)) {
        return DecodeLatin(*table, chars);
    }
    if (encoding.name == "UTF-16LE" || encoding.name == "UTF-16BE") {
        return DecodeUtf16(chars, encoding.name == "UTF-16BE");
    }
    if (encoding.name == "ISO-2022-JP") {
        return DecodeIso2022Jp(chars);
    }
    return std::nullopt;
}

}  // namespace melvara::platform
