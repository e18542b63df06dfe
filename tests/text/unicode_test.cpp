/*
 * Checks the UTF-8 and UTF-16 helpers. DecodeUtf8 must give one U+FFFD per maximal ill-formed
 * subsequence. Utf8PrefixLength must cut text so that decoding the pieces one after another gives
 * the same units as decoding the whole. EncodeUtf8 must replace unpaired surrogates, and the
 * little-endian packers must round-trip and drop a trailing odd byte.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melvara::text {
namespace {

// Decodes into a fresh string, so a case sees only its own output. DecodeUtf8 appends to what is
// already there, which the piecewise test relies on.
std::u16string Decoded(std::string_view utf8) {
    std::u16string units;
    DecodeUtf8(utf8, units);
    return units;
}

TEST(Unicode, Utf8DecodingGivesOneReplacementPerMaximalIllFormedSubsequence) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"ASCII and CJK", "a\xE4\xB8\xAD", u"a\u4E2D"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a real U+FFFD", "\xEF\xBF\xBD", u"\uFFFD"},
        {"lone continuation", "\x80", u"\uFFFD"},
        {"cut off at the end", "\xF0\x9F\x98", u"\uFFFD"},
        {"cut off before a lead byte", "\xE6\x99\xE6\x99\xB4", u"\uFFFD\u6674"},
        {"overlong", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"never a lead", "\xC1\xBF\xF5", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.utf8), c.expected);
    }
}

// Rotating the sample by every shift and prepending it puts each sequence kind at every offset
// from a cut. A prefix may exceed a small limit, up to four bytes, so that a whole character is
// never split; limit 1 can still yield a 4-byte prefix.
TEST(Unicode, PrefixesCutWhereDecodingInPiecesEqualsDecodingWhole) {
    // Every kind of sequence, well-formed or not, at every offset from a cut.
    const std::string sample =
        "a\xE4\xB8\xAD\xF0\x9F\x98\x80\x80\x80\x80\x80\x80\xE6\x99\xF0\x9F\x98"
        "b\xC3\xA9\xED\xA0\x80\xF4\x90\x80\x80\xFF";
    for (std::size_t limit = 1; limit <= 8; ++limit) {
        for (std::size_t shift = 0; shift < sample.size(); ++shift) {
            const std::string text = sample.substr(shift) + sample;
            std::u16string pieces;
            std::string_view rest = text;
            while (!rest.empty()) {
                const std::size_t length = Utf8PrefixLength(rest, limit);
                // A zero-length prefix would never shrink rest, so the loop stops on it at once.
                ASSERT_GT(length, 0u);
                ASSERT_LE(length, std::max<std::size_t>(limit, 4));
                DecodeUtf8(rest.substr(0, length), pieces);
                rest.remove_prefix(length);
            }
            ASSERT_EQ(pieces, Decoded(text)) << "limit " << limit << ", shift " << shift;
        }
    }
}

TEST(Unicode, Utf8EncodingReplacesLoneSurrogates) {
    std::string utf8;
    // 0xD83D 0xDE00 form a valid pair and become one four-byte sequence. 0xDC00 has no leading
    // half, and 0xD800 is followed by 'b'; each becomes its own three-byte U+FFFD.
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, 0xDC00, 0xD800, u'b'};
    EncodeUtf8(std::u16string_view(units, 6), utf8);
    EXPECT_EQ(utf8,
              "a\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST(Unicode, Utf16LeBytesRoundTripAndIgnoreAnOddByte) {
    const std::u16string units = u"a\u4E2D\U0001F600";
    const WideText bytes = PackUtf16Le(units);
    // Each unit is written low byte first, and the astral character takes two units, high
    // surrogate first.
    EXPECT_EQ(bytes, (WideText{0x61, 0, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(UnpackUtf16Le(bytes), units);
    const WideText odd = {0x61, 0, 0x62};
    // The unpaired last byte is dropped, so three bytes give one unit.
    EXPECT_EQ(UnpackUtf16Le(odd), u"a");
    EXPECT_EQ(CombineSurrogates(0xD83D, 0xDE00), U'\U0001F600');
}

}  // namespace
}  // namespace melvara::text
