#include "platform/text/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melvara::platform {
namespace {

std::vector<std::uint8_t> BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// The sequence a page decoder runs: bytes in, rewind, text out in charset.
std::optional<std::string> Decode(std::string_view bytes, std::string_view charset) {
    TextStream stream;
    EXPECT_TRUE(stream.SetType(TextStream::kTypeBinary));
    EXPECT_TRUE(stream.SetMode(TextStream::kModeReadWrite));
    EXPECT_TRUE(stream.Open());
    EXPECT_TRUE(stream.Write(BytesOf(bytes)));
    EXPECT_TRUE(stream.SetPosition(0));
    EXPECT_TRUE(stream.SetType(TextStream::kTypeText));
    EXPECT_TRUE(stream.SetCharset(charset));
    auto text = stream.ReadText();
    EXPECT_TRUE(stream.Close());
    return text;
}

TEST(TextStream, DecodesNamedCharsetsIntoGbk) {
    struct Case {
        std::string_view charset;
        std::string_view bytes;
        std::string_view expectedGbk;
    };
    const std::string_view zhongWenGbk = "\xD6\xD0\xCE\xC4";  // 中文
    const std::vector<Case> cases = {
        {"utf-8",
         "\xE4\xB8\xAD\xE6\x96\x87"
         "abc",
         "\xD6\xD0\xCE\xC4"
         "abc"},
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", zhongWenGbk},
        {"utf8", "\xE4\xB8\xAD\xE6\x96\x87", zhongWenGbk},
        {"gbk", zhongWenGbk, zhongWenGbk},
        // Pages labelled GB2312 carry GBK bytes: 镕 (E9 46) is outside GB2312.
        {"gb2312", "\xE9\x46", "\xE9\x46"},
        {"GB2312",
         "\xE9\x46"
         "\xD6\xD0",
         "\xE9\x46"
         "\xD6\xD0"},
        {"big5", "\xA4\xA4\xA4\xE5", zhongWenGbk},
        {"iso-8859-1", "\xE9", "\xA8\xA6"},     // é
        {"windows-1252", "\x93", "\xA1\xB0"},   // left double quote
        {"shift_jis", "\x82\xA0", "\xA4\xA2"},  // あ
        {"unicode", std::string_view("a\0\x2D\x4E", 4), "a\xD6\xD0"},
        {"no-such-charset", zhongWenGbk, zhongWenGbk},
        {"", zhongWenGbk, zhongWenGbk},
        // iconv option suffixes are not accepted from a page: decoded as GBK.
        {"utf-8//IGNORE", zhongWenGbk, zhongWenGbk},
        {"utf-8",
         "a\xFF"
         "b",
         "a?b"},                         // malformed byte
        {"utf-8", "a\xE4\xB8", "a?"},    // cut-off sequence at the end
        {"utf-8", "\xE0\xB8\x81", "?"},  // Thai: not in GBK
        // Malformed input in other code pages: one '?' each, and the byte after
        // a stray lead byte is read on its own.
        {"shift_jis", "\x82\xA0\x82", "\xA4\xA2?"},  // cut off at the end
        {"shift_jis", "\x82 a", "? a"},
        {"big5", "\xA4\xA4\xFF", "\xD6\xD0?"},
        {"euc-kr", "\xA1<", "?<"},
        {"gb18030", "a\xFF\xD6\xD0", "a?\xD6\xD0"},
        {"windows-874", "\xDB", "?"},  // no character
        {"utf-8",
         "\xEF\xBB\xBF"
         "a",
         "a"},                                              // byte-order mark dropped
        {"utf-8", std::string_view("ab\0cd", 5), "ab"},     // a Text ends before NUL
        {"utf-16le", std::string_view("a\0b\0", 4), "ab"},  // zero bytes inside characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " / " + std::string(c.bytes));
        EXPECT_EQ(Decode(c.bytes, c.charset), std::string(c.expectedGbk));
    }
}

TEST(TextStream, EachWebEncodingIsDecodedAsItsLabelsSay) {
    struct Case {
        std::string_view label;
        std::string_view bytes;
        std::string_view expectedGbk;
    };
    // Each sample reads differently as code page 936, the fallback, so a label
    // that fell through to it would show. Letters GBK lacks come out as '?'.
    const std::vector<Case> cases = {
        {"ibm866", "\xA0", "\xA7\xD1"},  // Cyrillic a
        {"latin2", "\xE9", "\xA8\xA6"},  // e acute
        {"iso-8859-3", "\xE9", "\xA8\xA6"},
        {"iso_8859-4:1988", "\xE9", "\xA8\xA6"},
        {"cyrillic", "\xD0", "\xA7\xD1"},
        {"arabic", "\xC7\xC7", "??"},   // alef twice
        {"greek", "\xE1", "\xA6\xC1"},  // alpha
        {"hebrew", "\xE0\xE0", "??"},   // alef twice
        {"logical", "\xE0\xE0", "??"},  // ISO-8859-8-I
        {"latin6", "\xE9", "\xA8\xA6"},
        {"iso8859-13", "\xE9", "\xA8\xA6"},
        {"iso885914", "\xE9", "\xA8\xA6"},
        {"l9", "\xA4", "\x80"},  // euro sign
        {"iso-8859-16", "\xE9", "\xA8\xA6"},
        {"koi8_r", "\xC1", "\xA7\xD1"},
        {"koi8-ru", "\xC1", "\xA7\xD1"},
        {"x-mac-roman", "\x8E", "\xA8\xA6"},
        {"tis-620", "\xA1\xA1", "??"},  // Thai ko kai twice
        {"x-cp1250", "\xE9", "\xA8\xA6"},
        {"cp1251", "\xE0", "\xA7\xD1"},
        {"us-ascii", "\x93", "\xA1\xB0"},    // windows-1252 quote
        {"iso-8859-1", "\xE9", "\xA8\xA6"},  // windows-1252 too
        {"cp1253", "\xE1", "\xA6\xC1"},
        {"iso-8859-9", "\xE9", "\xA8\xA6"},  // windows-1254
        {"cp1255", "\xE0\xE0", "??"},
        {"cp1256", "\xC7\xC7", "??"},
        {"cp1257", "\xE9", "\xA8\xA6"},
        {"cp1258", "\xE9", "\xA8\xA6"},
        {"x-mac-ukrainian", "\xE0", "\xA7\xD1"},
        {"x-gbk", "\xD6\xD0", "\xD6\xD0"},
        {"chinese", "\xE9\x46", "\xE9\x46"},   // GBK beyond GB2312
        {"gb18030", "\x81\x30\x81\x30", "?"},  // U+0080, four bytes
        {"big5-hkscs", "\xA4\xA4", "\xD6\xD0"},
        {"x-euc-jp", "\xA4\xA2", "\xA4\xA2"},  // hiragana a
        {"csiso2022jp", "\x1B$B$\"\x1B(B", "\xA4\xA2"},
        {"ms932", "\x82\xA0", "\xA4\xA2"},
        {"korean", "\xA1\xA1", "\xA1\xA1"},  // ideographic space
        {"utf-16be", "\x4E\x2D", "\xD6\xD0"},
        {"ucs-2", "\x2D\x4E", "\xD6\xD0"},  // UTF-16LE
        {"iso-2022-kr", "abc", "?"},        // refused: one U+FFFD
        {"hz-gb-2312", "", ""},             // nothing for nothing
        {"x-user-defined", "a\x80", "a?"},  // U+F780
        // Labels are trimmed of ASCII white space and compared without case.
        {" \tUTF-8\r\n\f", "\xE4\xB8\xAD", "\xD6\xD0"},
        {"WINDOWS-1251", "\xE0", "\xA7\xD1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Decode(c.bytes, c.label), std::string(c.expectedGbk));
    }
}

TEST(TextStream, NamesThatAreNoWebLabelAreReadAsGbk) {
    const std::string_view zhongWenGbk = "\xD6\xD0\xCE\xC4";
    // Converters the system has but pages must not choose, and near misses.
    for (const std::string_view name :
         {"ibm037", "utf-32", "UTF-32LE", "ucs-4", "utf-7", "cp1047", "ebcdic-us", "utf-8//IGNORE",
          "utf -8", "utf-8x", "latin-1", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Decode(zhongWenGbk, name), std::string(zhongWenGbk));
    }
}

TEST(TextStream, CallsTheStateDoesNotAllowFail) {
    TextStream stream;
    EXPECT_EQ(stream.ReadText(), std::nullopt);  // closed
    EXPECT_FALSE(stream.Close());
    EXPECT_FALSE(stream.SetPosition(0));
    EXPECT_FALSE(stream.SetType(7));

    ASSERT_TRUE(stream.Open());
    EXPECT_FALSE(stream.Open());
    EXPECT_FALSE(stream.SetMode(TextStream::kModeReadWrite));  // only while closed
    EXPECT_FALSE(stream.Write(BytesOf("ab")));                 // a text stream
    ASSERT_TRUE(stream.SetType(TextStream::kTypeBinary));
    ASSERT_TRUE(stream.Write(BytesOf("ab")));
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.ReadText(), std::nullopt);  // a binary stream
    EXPECT_FALSE(stream.SetType(TextStream::kTypeText));
    EXPECT_FALSE(stream.SetCharset("utf-8"));
    EXPECT_FALSE(stream.SetPosition(3));

    // From position 0 the type may change; reading starts at the position.
    ASSERT_TRUE(stream.SetPosition(0));
    ASSERT_TRUE(stream.SetType(TextStream::kTypeText));
    ASSERT_TRUE(stream.SetCharset("utf-8"));
    ASSERT_TRUE(stream.SetPosition(1));
    EXPECT_EQ(stream.ReadText(), "b");
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
}

TEST(TextStream, WritesOverwriteAtThePosition) {
    TextStream stream;
    ASSERT_TRUE(stream.SetType(TextStream::kTypeBinary));
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.Write(BytesOf("abcd")));
    ASSERT_TRUE(stream.SetPosition(1));
    ASSERT_TRUE(stream.Write(BytesOf("XYZW")));
    ASSERT_TRUE(stream.SetPosition(0));
    ASSERT_TRUE(stream.SetType(TextStream::kTypeText));
    ASSERT_TRUE(stream.SetCharset("utf-8"));
    EXPECT_EQ(stream.ReadText(), "aXYZW");
}

TEST(TextStream, CreationGivesANewClosedTextStream) {
    const std::unique_ptr<TextStream> stream = CreateTextStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(stream->Type(), TextStream::kTypeText);
    EXPECT_EQ(stream->Charset(), "unicode");
}

}  // namespace
}  // namespace melvara::platform
