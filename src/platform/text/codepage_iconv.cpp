#include "platform/text/codepage_backend.h"

#include <bit>
#include <vector>

#include "platform/text/iconv_handle.h"
#include "text/unicode.h"

namespace melvara::platform {

namespace {

using text::kReplacementCharacter;
constexpr const char* kGbkName = "CP936";  // glibc's table, with the euro sign at 0x80
constexpr const char* kUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
bool IsGbkTrail(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}
constexpr int kTrailCount = 0xFE - 0x40 + 1;

// Code page 936 read out of iconv once, character by character, into two
// tables. Converting through the tables gives iconv's results without calling
// it per text, and the tables never change after they are built, so every
// thread may use them at once.
class GbkTables {
  public:
    GbkTables() : pairs_((0xFE - 0x81 + 1) * kTrailCount, 0), encoded_(0x10000, 0) {
        IconvHandle decoder(kUtf16Name, kGbkName);
        IconvHandle encoder(kGbkName, kUtf16Name);
        if (!decoder.IsValid() || !encoder.IsValid())
            return;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char input[1] = {static_cast<char>(byte)};
            singles_[byte - 0x80] = DecodeOne(decoder, input, 1);
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char input[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                pairs_[static_cast<std::size_t>(PairIndex(static_cast<unsigned char>(lead),
                                                          static_cast<unsigned char>(trail)))] =
                    DecodeOne(decoder, input, 2);
            }
        }
        for (char32_t unit = 0x80; unit < 0x10000; ++unit) {
            if (text::IsSurrogate(static_cast<char16_t>(unit)))
                continue;
            encoded_[unit] = EncodeOne(encoder, static_cast<char16_t>(unit));
        }
        valid_ = true;
    }

    bool IsValid() const { return valid_; }
    // U+0000 when the byte alone is no character.
    char16_t Single(unsigned char byte) const { return singles_[byte - 0x80]; }
    // U+0000 when the pair is no character.
    char16_t Pair(unsigned char lead, unsigned char trail) const {
        return pairs_[static_cast<std::size_t>(PairIndex(lead, trail))];
    }
    // 0 when the character has no form; below 0x100 a single byte, else lead * 256 + trail.
    std::uint16_t Encoded(char16_t unit) const { return encoded_[unit]; }

  private:
    static int PairIndex(unsigned char lead, unsigned char trail) {
        return (lead - 0x81) * kTrailCount + (trail - 0x40);
    }

    static char16_t DecodeOne(IconvHandle& decoder, const char* bytes, std::size_t length) {
        char* in = const_cast<char*>(bytes);
        char16_t unit[2] = {0, 0};
        char* out = reinterpret_cast<char*>(unit);
        std::size_t outLeft = sizeof(unit);
        if (iconv(decoder.Fresh(), &in, &length, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            length != 0 || outLeft != sizeof(char16_t)) {
            return 0;
        }
        return unit[0];
    }

    static std::uint16_t EncodeOne(IconvHandle& encoder, char16_t unit) {
        char* in = reinterpret_cast<char*>(&unit);
        std::size_t inLeft = sizeof(unit);
        unsigned char bytes[4] = {0, 0, 0, 0};
        char* out = reinterpret_cast<char*>(bytes);
        std::size_t outLeft = sizeof(bytes);
        if (iconv(encoder.Fresh(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            return 0;
        }
        const std::size_t written = sizeof(bytes) - outLeft;
        if (written == 1)
            return bytes[0];
        if (written == 2)
            return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
        return 0;
    }

    bool valid_ = false;
    char16_t singles_[0x80] = {};
    std::vector<char16_t> pairs_;
    std::vector<std::uint16_t> encoded_;
};

const GbkTables& Tables() {
    static const GbkTables tables;
    return tables;
}

bool IsGbkPair(std::string_view input, std::size_t pos) {
    return pos + 1 < input.size() && IsGbkLead(static_cast<unsigned char>(input[pos])) &&
           IsGbkTrail(static_cast<unsigned char>(input[pos + 1]));
}

// Every character, one or two bytes, becomes exactly one unit: counting them
// first sizes the result exactly, which matters for pages of many megabytes.
std::size_t GbkCharacterCount(std::string_view input) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < input.size(); pos += IsGbkPair(input, pos) ? 2 : 1) {
        ++count;
    }
    return count;
}

// A character that code page 936 cannot hold (a surrogate pair counts as one
// character, a lone surrogate as one too) becomes the default character.
bool IconvEncodeGbk(std::u16string_view input, std::string& output, std::string_view defaultChar,
                    bool& usedDefault) {
    const GbkTables& tables = Tables();
    if (!tables.IsValid())
        return false;
    output.reserve(output.size() + input.size() * 2);
    for (std::size_t pos = 0; pos < input.size(); ++pos) {
        const char16_t unit = input[pos];
        if (unit < 0x80) {
            output.push_back(static_cast<char>(unit));
            continue;
        }
        const std::uint16_t encoded = tables.Encoded(unit);
        if (encoded == 0) {
            if (text::IsHighSurrogate(unit) && pos + 1 < input.size() &&
                text::IsLowSurrogate(input[pos + 1])) {
                ++pos;
            }
            output.append(defaultChar);
            usedDefault = true;
        } else if (encoded < 0x100) {
            output.push_back(static_cast<char>(encoded));
        } else {
            output.push_back(static_cast<char>(encoded >> 8));
            output.push_back(static_cast<char>(encoded & 0xFF));
        }
    }
    return true;
}

// The first character of the caller's default character, or '?'.
std::string_view DefaultCharOf(const char* defaultChar) {
    if (defaultChar == nullptr || defaultChar[0] == '\0')
        return "?";
    const bool twoBytes =
        static_cast<unsigned char>(defaultChar[0]) >= 0x80 && defaultChar[1] != '\0';
    return std::string_view(defaultChar, twoBytes ? 2 : 1);
}

}  // namespace

namespace codepage_backend {

// A byte that is no character, or a lead byte with a well-formed trail that the
// code page does not map, becomes one U+FFFD; a lead byte followed by anything
// else becomes U+FFFD alone and the next byte is decoded on its own.
bool DecodeGbk(std::string_view input, std::u16string& output) {
    const GbkTables& tables = Tables();
    if (!tables.IsValid())
        return false;
    output.reserve(output.size() + GbkCharacterCount(input));
    std::size_t pos = 0;
    while (pos < input.size()) {
        const auto byte = static_cast<unsigned char>(input[pos]);
        if (byte < 0x80) {
            output.push_back(byte);
            ++pos;
            continue;
        }
        if (IsGbkPair(input, pos)) {
            const char16_t unit = tables.Pair(byte, static_cast<unsigned char>(input[pos + 1]));
            output.push_back(unit != 0 ? unit : kReplacementCharacter);
            pos += 2;
            continue;
        }
        const char16_t unit = tables.Single(byte);
        output.push_back(unit != 0 ? unit : kReplacementCharacter);
        ++pos;
    }
    return true;
}

bool EncodeGbk(std::u16string_view input, const char* defaultChar, std::string& output,
               bool& usedDefault) {
    return IconvEncodeGbk(input, output, DefaultCharOf(defaultChar), usedDefault);
}

}  // namespace codepage_backend

}  // namespace melvara::platform
