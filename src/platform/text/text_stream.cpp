/*
 * Keeps the stream as an in-memory byte buffer and a position: Open and Close clear it, Write
 * copies bytes at the position, and ReadText decodes from the position to the end through
 * DecodeCharset, then converts to GBK. Type and charset may change only while closed or at
 * position 0, and mode only while closed. DecodeCharset chooses a decoder by web label and falls
 * back to GBK.
 */
#include "platform/text/text_stream.h"

#include <cstring>
#include <utility>

#include "platform/text/codepage.h"
#include "platform/text/text_stream_backend.h"
#include "text/unicode.h"

// The stream's state and calls, and the choice of decoder, the same on every
// system; the code pages are the backend's (text_stream_iconv.cpp,
// text_stream_win32.cpp).

namespace melvara::platform {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::u16string DecodeUserDefined(std::span<const std::uint8_t> bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        // Bytes below 0x80 stay as they are; 0x80 maps to U+F780 and 0xFF to U+F7FF.
        out.push_back(byte < 0x80 ? byte : static_cast<char16_t>(0xF780 + byte - 0x80));
    }
    return out;
}

}  // namespace

std::u16string DecodeCharset(std::span<const std::uint8_t> bytes, std::string_view charset) {
    const std::optional<WebEncoding> encoding = FindWebEncoding(charset);
    // A label the table does not know decodes as code page 936, just like kGbk.
    const Decoder decoder = encoding ? encoding->decoder : Decoder::kGbk;
    switch (decoder) {
        case Decoder::kUtf8: {
            std::u16string out;
            text::DecodeUtf8(AsChars(bytes), out);
            return out;
        }
        case Decoder::kCodePage:
            if (auto decoded = DecodeCodePage(*encoding, bytes)) {
                return std::move(*decoded);
            }
            break;  // the system lacks the converter: read as code page 936
        case Decoder::kReplacement:
            // Any non-empty input, however long, yields exactly one U+FFFD; empty input yields
            // empty text.
            return bytes.empty() ? std::u16string()
                                 : std::u16string(1, text::kReplacementCharacter);
        case Decoder::kUserDefined:
            return DecodeUserDefined(bytes);
        case Decoder::kGbk:
            break;
    }
    return GbkToUtf16(AsChars(bytes));
}

bool TextStream::SetType(int type) {
    if ((type != kTypeBinary && type != kTypeText) || (open_ && position_ != 0)) {
        return false;
    }
    type_ = type;
    return true;
}

bool TextStream::SetMode(int mode) {
    if (open_ || mode < 0 || mode > kModeReadWrite) {
        return false;
    }
    mode_ = mode;
    return true;
}

bool TextStream::Open() {
    if (open_) {
        return false;
    }
    open_ = true;
    buffer_.clear();
    position_ = 0;
    return true;
}

bool TextStream::Write(std::span<const std::uint8_t> bytes) {
    // Mode 1 is read-only; mode 0 is not refused here.
    if (!open_ || type_ != kTypeBinary || mode_ == 1) {
        return false;
    }
    const auto at = static_cast<std::size_t>(position_);
    // Writing past the end grows the buffer, otherwise bytes are overwritten in place: with 10
    // bytes at position 8, writing 4 leaves 12 bytes and position 12.
    if (buffer_.size() < at + bytes.size()) {
        buffer_.resize(at + bytes.size());
    }
    if (!bytes.empty()) {  // an empty span may carry no pointer at all
        std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());
    }
    position_ += static_cast<std::int64_t>(bytes.size());
    return true;
}

bool TextStream::SetPosition(std::int64_t position) {
    if (!open_ || position < 0 || position > static_cast<std::int64_t>(buffer_.size())) {
        return false;
    }
    position_ = position;
    return true;
}

bool TextStream::SetCharset(std::string_view charset) {
    if (open_ && position_ != 0) {
        return false;
    }
    charset_ = charset;
    return true;
}

std::optional<std::string> TextStream::ReadText() {
    if (!open_ || type_ != kTypeText || mode_ == 2) {
        return std::nullopt;
    }
    const auto from = static_cast<std::size_t>(position_);
    std::u16string wide =
        DecodeCharset(std::span<const std::uint8_t>(buffer_).subspan(from), charset_);
    // The whole rest is consumed, so a second ReadText without SetPosition yields empty text.
    position_ = static_cast<std::int64_t>(buffer_.size());

    std::u16string_view view = wide;
    // A byte order mark is dropped only when reading starts at byte 0.
    if (from == 0 && !view.empty() && view.front() == kByteOrderMark) {
        view.remove_prefix(1);
    }
    // find returns npos when there is no NUL, so substr keeps everything.
    view = view.substr(0, view.find(u'\0'));
    return Utf16ToGbk(view);
}

bool TextStream::Close() {
    if (!open_) {
        return false;
    }
    open_ = false;
    buffer_.clear();
    position_ = 0;
    return true;
}

}  // namespace melvara::platform
