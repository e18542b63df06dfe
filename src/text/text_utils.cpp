#include "text/text_utils.h"

#include <algorithm>
#include <string>

#include "platform/text/codepage.h"
#include "text/text_ops.h"
#include "text/unicode.h"

namespace melvara::text {

namespace {

// The units of a wide text up to and including its first zero unit; a zero unit
// is added when the buffer has none, so the conversions never read past it.
std::u16string TerminatedUnits(const WideText& wide) {
    std::u16string units = UnpackUtf16Le(wide);
    units.resize(std::min(units.find(u'\0'), units.size()));
    units.push_back(u'\0');
    return units;
}

// piece, UTF-8, into gbk in code page 936, through UTF-16 in wide as the
// whole-text conversions go; both buffers are reused from piece to piece.
void Utf8PieceToGbk(std::string_view piece, std::u16string& wide, std::string& gbk) {
    const int length = static_cast<int>(piece.size());
    wide.resize(static_cast<std::size_t>(platform::MultiByteToWideChar(
        platform::kCodePageUtf8, 0, piece.data(), length, nullptr, 0)));
    platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, piece.data(), length, wide.data(),
                                  static_cast<int>(wide.size()));
    const int units = static_cast<int>(wide.size());
    gbk.resize(static_cast<std::size_t>(platform::WideCharToMultiByte(
        platform::kCodePageGbk, 0, wide.data(), units, nullptr, 0, nullptr, nullptr)));
    platform::WideCharToMultiByte(platform::kCodePageGbk, 0, wide.data(), units, gbk.data(),
                                  static_cast<int>(gbk.size()), nullptr, nullptr);
}

}  // namespace

Text TextBetween(std::string_view text, std::string_view front, std::string_view back, int start,
                 bool caseInsensitive) {
    const Text frontMarker = Replace(front, kQuoteMarker, "\"");
    const Text backMarker = Replace(back, kQuoteMarker, "\"");
    int p = Find(text, frontMarker, start < 1 ? 1 : start, caseInsensitive);
    if (p != -1)
        p += static_cast<int>(frontMarker.size());
    const int q = Find(text, backMarker, p == -1 ? 1 : p, caseInsensitive);
    if (p == -1 || q == -1)
        return Text();
    return Middle(text, p, q - p);
}

WideText TextToWide(std::string_view text, unsigned codePage) {
    // Like the system call with length -1, the text ends at its first zero byte.
    const std::string terminated(text);
    const int units =
        platform::MultiByteToWideChar(codePage, 0, terminated.c_str(), -1, nullptr, 0);
    if (units <= 0)
        return WideText();
    std::u16string buffer(static_cast<std::size_t>(units), u'\0');
    platform::MultiByteToWideChar(codePage, 0, terminated.c_str(), -1, buffer.data(), units);
    return PackUtf16Le(buffer);
}

Text WideToText(const WideText& wide, unsigned codePage) {
    const std::u16string units = TerminatedUnits(wide);
    const int ansiBytes = platform::WideCharToMultiByte(platform::kCodePageAnsi, 0, units.c_str(),
                                                        -1, nullptr, 0, nullptr, nullptr);
    // Twice the ANSI size covers every text in code page 936; a UTF-8 target
    // can need more (a character 936 lacks is one '?' there but up to four bytes
    // in UTF-8), so for another code page its own size is the floor.
    int size = 2 * ansiBytes;
    if (codePage != platform::kCodePageAnsi && codePage != platform::kCodePageGbk) {
        size = std::max(size, platform::WideCharToMultiByte(codePage, 0, units.c_str(), -1, nullptr,
                                                            0, nullptr, nullptr));
    }
    if (size <= 0)
        return Text();
    std::string buffer(static_cast<std::size_t>(size), '\0');
    platform::WideCharToMultiByte(codePage, 0, units.c_str(), -1, buffer.data(), size, nullptr,
                                  nullptr);
    return Text(buffer.c_str());
}

Text Utf8ToAnsi(Text text) {
    // A page can be many megabytes, so it is converted piece by piece into its
    // own bytes. No character takes more bytes in code page 936 than in UTF-8
    // (one that 936 lacks, and each ill-formed part, becomes a single '?'), so
    // what is written never overtakes what is still to be read.
    text.resize(std::min(text.find('\0'), text.size()));
    constexpr std::size_t kPieceBytes = 64 * 1024;
    std::u16string wide;
    std::string gbk;
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < text.size()) {
        const std::string_view rest = std::string_view(text).substr(read);
        const std::size_t pieceLength = Utf8PrefixLength(rest, kPieceBytes);
        Utf8PieceToGbk(rest.substr(0, pieceLength), wide, gbk);
        read += pieceLength;
        if (written + gbk.size() > read) {
            // Only if a character ever grew: make room rather than overwrite.
            text.replace(written, read - written, gbk);
            read = written + gbk.size();
        } else {
            text.replace(written, gbk.size(), gbk);
        }
        written += gbk.size();
    }
    text.resize(written);
    return text;
}

}  // namespace melvara::text
