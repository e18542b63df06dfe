#include <bit>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/text/iconv_handle.h"
#include "platform/text/text_stream_backend.h"
#include "text/unicode.h"

// The Linux backend of the text stream: glibc's iconv for the code pages.

namespace melvara::platform {
namespace {

constexpr const char* kUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// bytes through the named iconv converter; nullopt when there is none. A byte
// the converter refuses becomes U+FFFD and decoding goes on after it; a
// sequence cut off at the end becomes U+FFFD.
std::optional<std::u16string> DecodeWithIconv(std::span<const std::uint8_t> bytes,
                                              const char* converterName) {
    IconvHandle converter(kUtf16Name, converterName);
    if (!converter.IsValid()) {
        return std::nullopt;
    }
    const iconv_t handle = converter.Fresh();
    // No web encoding gives more than one unit per byte, so this is room for
    // the whole text; the loop still grows it if a converter needs more.
    std::u16string out(bytes.size() + 2, u'\0');
    std::size_t used = 0;
    // iconv's interface takes a non-const input pointer but does not write through it.
    char* input = const_cast<char*>(AsChars(bytes).data());
    std::size_t inputLeft = bytes.size();
    bool flushed = false;
    while (!flushed) {
        char* output = reinterpret_cast<char*>(out.data() + used);
        std::size_t outputLeft = (out.size() - used) * sizeof(char16_t);
        // With the input used up, one more call ends any shift state.
        const bool flushing = inputLeft == 0;
        const std::size_t rc = flushing ? iconv(handle, nullptr, nullptr, &output, &outputLeft)
                                        : iconv(handle, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        used = out.size() - outputLeft / sizeof(char16_t);
        if (rc != static_cast<std::size_t>(-1) || (flushing && error != E2BIG)) {
            flushed = flushing;
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (used == out.size()) {
            out.resize(out.size() * 2);
        }
        out[used++] = text::kReplacementCharacter;
        if (error == EILSEQ) {
            ++input;
            --inputLeft;
            iconv(handle, nullptr, nullptr, nullptr, nullptr);
        } else {
            inputLeft = 0;  // cut off at the end (EINVAL), or anything else
        }
    }
    out.resize(used);
    return out;
}

}  // namespace

std::optional<std::u16string> DecodeCodePage(const WebEncoding& encoding,
                                             std::span<const std::uint8_t> bytes) {
    return DecodeWithIconv(bytes, encoding.iconvName);
}

}  // namespace melvara::platform
