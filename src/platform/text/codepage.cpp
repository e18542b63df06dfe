/*
 * Provides the Win32-shaped conversion calls and whole-string helpers for two encodings. Code page
 * 936 goes through the platform backend, and UTF-8 goes through the program's own Unicode
 * routines. Each call checks its arguments and converts the whole input into a temporary string.
 * It then either reports the size or copies the whole result at once, so a buffer that is too
 * small receives nothing.
 */
#include "platform/text/codepage.h"

#include <climits>
#include <cstring>
#include <optional>

#include "platform/text/codepage_backend.h"
#include "text/unicode.h"

namespace melvara::platform {

namespace {

enum class Encoding { kGbk, kUtf8 };

// Code page 0 is treated as 936; any other code page is unsupported and makes the calls return 0.
std::optional<Encoding> EncodingOf(unsigned codePage) {
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageGbk:
            return Encoding::kGbk;
        case kCodePageUtf8:
            return Encoding::kUtf8;
        default:
            return std::nullopt;
    }
}

bool Decode(Encoding encoding, std::string_view input, std::u16string& output) {
    if (encoding == Encoding::kGbk)
        return codepage_backend::DecodeGbk(input, output);
    // UTF-8 decoding has no failure path here.
    text::DecodeUtf8(input, output);
    return true;
}

bool Encode(Encoding encoding, std::u16string_view input, const char* defaultChar,
            std::string& output, bool& usedDefault) {
    if (encoding == Encoding::kGbk)
        return codepage_backend::EncodeGbk(input, defaultChar, output, usedDefault);
    text::EncodeUtf8(input, output);
    return true;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, std::uint32_t /*flags*/, const char* input,
                        int inputLength, char16_t* output, int outputUnits) {
    const std::optional<Encoding> encoding = EncodingOf(codePage);
    // A zero length fails, as does any negative length but -1. An outputUnits of 0 is a size
    // query, and only then may output be null.
    if (!encoding || input == nullptr || inputLength == 0 || inputLength < -1 || outputUnits < 0)
        return 0;
    if (outputUnits > 0 && output == nullptr)
        return 0;
    const std::size_t length =
        inputLength == -1 ? std::strlen(input) + 1 : static_cast<std::size_t>(inputLength);
    std::u16string wide;
    if (!Decode(*encoding, std::string_view(input, length), wide) ||
        wide.size() > static_cast<std::size_t>(INT_MAX))
        return 0;
    // The result must fit the int return value, or the call fails.
    const int units = static_cast<int>(wide.size());
    if (outputUnits == 0)
        return units;
    if (units > outputUnits)
        return 0;  // too small: nothing is written
    std::memcpy(output, wide.data(), wide.size() * sizeof(char16_t));
    return units;
}

int WideCharToMultiByte(unsigned codePage, std::uint32_t /*flags*/, const char16_t* input,
                        int inputLength, char* output, int outputBytes, const char* defaultChar,
                        bool* usedDefaultChar) {
    const std::optional<Encoding> encoding = EncodingOf(codePage);
    if (!encoding || input == nullptr || inputLength == 0 || inputLength < -1 || outputBytes < 0)
        return 0;
    if (outputBytes > 0 && output == nullptr)
        return 0;
    const std::size_t length = inputLength == -1 ? std::char_traits<char16_t>::length(input) + 1
                                                 : static_cast<std::size_t>(inputLength);
    std::string text;
    bool usedDefault = false;
    if (!Encode(*encoding, std::u16string_view(input, length), defaultChar, text, usedDefault) ||
        text.size() > static_cast<std::size_t>(INT_MAX))
        return 0;
    const int bytes = static_cast<int>(text.size());
    if (outputBytes != 0 && bytes > outputBytes)
        return 0;  // too small: nothing is written
    if (outputBytes != 0)
        std::memcpy(output, text.data(), text.size());
    // The flag is reported for a size query too, but only when the conversion succeeded.
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = usedDefault;
    return bytes;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    std::u16string wide;
    if (!Decode(Encoding::kGbk, gbk, wide))
        wide.clear();
    return wide;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string text;
    bool usedDefault = false;
    if (!Encode(Encoding::kGbk, utf16, nullptr, text, usedDefault))
        text.clear();
    return text;
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string text;
    bool usedDefault = false;
    // Goes through UTF-16. The UTF-8 step cannot fail, so an empty result here comes from the GBK
    // decoding or from empty input.
    if (!Encode(Encoding::kUtf8, GbkToUtf16(gbk), nullptr, text, usedDefault))
        text.clear();
    return text;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string wide;
    if (!Decode(Encoding::kUtf8, utf8, wide))
        wide.clear();
    return wide;
}

std::string Utf8ToGbk(std::string_view utf8) {
    // Malformed UTF-8 first becomes U+FFFD. Then each character code page 936 cannot hold becomes
    // '?', since no default character is passed.
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}

}  // namespace melvara::platform
