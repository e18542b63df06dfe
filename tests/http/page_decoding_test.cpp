/*
 * DecodePageText turns fetched page bytes into text in code page 936, using a regex object owned
 * by the caller to find a charset in a meta tag. A page that declares UTF-8, a UTF-16 form, an
 * unknown charset or an upper-case GB2312/GBK is converted. Lower-case gb2312 or gbk, no meta tag,
 * or a declaration past the first 1024 bytes leaves the bytes as they are, cut at the first zero
 * byte. The tests also check that each call leaves the COM initialisation count as it found it,
 * runs the installed message pump once, keeps the body when no text stream can be made, and that
 * threads decode independently.
 */
#include "http/page_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/process/message_pump.h"
#include "platform/text/codepage.h"
#include "platform/text/text_stream.h"
#include "text/text_utils.h"

#include "refusable_automation.h"

namespace melvara::http {
namespace {

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Turns UTF-8 test text into code page 936 bytes. It is used both to build the expected results
// and to make raw GBK bodies.
Text Gbk(std::string_view utf8) {
    return platform::Utf8ToGbk(utf8);
}

std::string Page(std::string_view head, std::string_view body) {
    return "<html><head>" + std::string(head) + "</head><body>" + std::string(body) +
           "</body></html>";
}

// A global counter read by ProcessesPendingMessagesAfterASearch, which resets it before installing
// CountingPump.
int pumpCalls = 0;
void CountingPump() {
    ++pumpCalls;
}

TEST(DecodePageText, DecidesByTheDeclaredCharset) {
    const std::string utf8Song = "中文歌名";  // this source file is UTF-8
    const std::string contentGb2312 =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />";
    // 0xFF is no GBK byte: it survives only when the body is taken unchanged.
    const std::string rawGbk = Gbk(utf8Song) + "\xFF";
    // 1100 spaces push the meta tag past the first 1024 bytes. The charset is then not seen, and
    // the UTF-8 body comes back unchanged.
    const std::string padding(1100, ' ');

    struct Case {
        const char* name;
        std::string body;
        Text expected;
    };
    // Where a raw GBK body is converted, its trailing 0xFF has no mapping and comes out as "?".
    // That extra "?" is what separates a converted body from one taken unchanged.
    const std::vector<Case> cases = {
        {"utf-8 in the content attribute",
         Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", utf8Song),
         Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
              "\xD6\xD0\xCE\xC4\xB8\xE8\xC3\xFB")},
        {"UTF-8 in capitals, HTML5 form", Page("<META CHARSET=\"UTF-8\">", utf8Song),
         Page("<META CHARSET=\"UTF-8\">", Gbk(utf8Song))},
        {"gb2312 is taken unchanged", Page(contentGb2312, rawGbk), Page(contentGb2312, rawGbk)},
        {"gbk is taken unchanged", Page("<meta charset=gbk>", rawGbk),
         Page("<meta charset=gbk>", rawGbk)},
        {"GB2312 in capitals is converted, to the same bytes",
         Page("<meta charset='GB2312'>", Gbk(utf8Song)),
         Page("<meta charset='GB2312'>", Gbk(utf8Song))},
        {"GBK in capitals is converted", Page("<meta charset=GBK>", rawGbk),
         Page("<meta charset=GBK>", Gbk(utf8Song) + "?")},
        {"charset declared after 1024 bytes", padding + Page("<meta charset=utf-8>", utf8Song),
         padding + Page("<meta charset=utf-8>", utf8Song)},
        {"meta and charset on different lines", Page("<meta\ncharset=utf-8>", utf8Song),
         Page("<meta\ncharset=utf-8>", utf8Song)},
        {"no meta tag", Page("<title>x</title>", rawGbk), Page("<title>x</title>", rawGbk)},
        {"empty body", "", ""},
        {"unchanged text ends at a zero byte", std::string("<p>ab\0cd", 8), "<p>ab"},
        {"converted text ends at a zero byte", std::string("<meta charset=utf-8>ab\0cd", 25),
         "<meta charset=utf-8>ab"},
        {"unknown charset decodes as GBK", Page("<meta charset=x-nothing>", rawGbk),
         Page("<meta charset=x-nothing>", Gbk(utf8Song) + "?")},
        // A converter the system has is no charset a page may choose.
        {"ibm037 decodes as GBK", Page("<meta charset=ibm037>", rawGbk),
         Page("<meta charset=ibm037>", Gbk(utf8Song) + "?")},
        {"utf-32 decodes as GBK", Page("<meta charset=utf-32>", rawGbk),
         Page("<meta charset=utf-32>", Gbk(utf8Song) + "?")},
        // The tag itself was read as ASCII, so the page is not UTF-16.
        {"utf-16 declared is read as UTF-8", Page("<meta charset=utf-16>", utf8Song),
         Page("<meta charset=utf-16>", Gbk(utf8Song))},
        {"UTF-16BE declared is read as UTF-8", Page("<meta charset=\"UTF-16BE\">", utf8Song),
         Page("<meta charset=\"UTF-16BE\">", Gbk(utf8Song))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh regex object is used per case. Comparing the COM count before and after shows
        // that decoding leaves COM initialisation balanced.
        regex::RegexObject regex;
        const int comBefore = platform::ComInitCount();
        EXPECT_EQ(DecodePageText(BytesOf(c.body), regex), c.expected);
        EXPECT_EQ(platform::ComInitCount(), comBefore);
    }
}

// A page declared as UTF-8 and a playlist page (Utf8ToAnsi) go through one
// decoder: each maximal ill-formed subsequence is one U+FFFD, which code page
// 936 lacks, so one '?' here.
TEST(DecodePageText, MalformedUtf8ReadsAsUtf8ToAnsiReadsIt) {
    struct Case {
        const char* name;
        std::string utf8;
        Text expected;
    };
    const std::vector<Case> cases = {
        {"lone continuation bytes",
         "a\x80\xBF"
         "b",
         "a??b"},
        {"cut off before ASCII",
         "\xE6\x99"
         "A",
         "?A"},
        {"cut off four-byte sequence", "\xF0\x9F\x98", "?"},
        {"cut off at the end", "\xE6\x99", "?"},
        {"overlong two-byte", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", "????"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"bytes that never start a sequence", "\xF5\x80\xFE\xFF", "????"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", "?????"},
        {"the Unicode standard's example",
         "a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         "a???b?c??d"},
        {"well-formed around them", "\xE4\xB8\xAD\xFF\xE6\x96\x87", "\xD6\xD0?\xCE\xC4"},
    };
    const std::string meta = "<meta charset=utf-8>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regex::RegexObject regex;
        // The same input goes through Utf8ToAnsi and through DecodePageText behind a UTF-8 meta
        // tag, and both must give the same result.
        EXPECT_EQ(text::Utf8ToAnsi(c.utf8), c.expected);
        EXPECT_EQ(DecodePageText(BytesOf(meta + c.utf8), regex), meta + c.expected);
    }
}

TEST(DecodePageText, KeepsTheBodyWhenNoStreamCanBeCreated) {
    const std::string body = Page("<meta charset=utf-8>", "中文");
    regex::RegexObject regex;
    const int comBefore = platform::ComInitCount();
    Text text;
    {
        // Stream creation is refused only while this object exists. It is destroyed before
        // comAfter is read, so the COM check also covers the failed path.
        const melvara::doubles::TextStreamCreationRefused refused;
        text = DecodePageText(BytesOf(body), regex);
    }
    const int comAfter = platform::ComInitCount();
    EXPECT_EQ(text, body);
    EXPECT_EQ(comAfter, comBefore);
}

TEST(DecodePageText, ProcessesPendingMessagesAfterASearch) {
    pumpCalls = 0;
    // The pump is uninstalled before the checks, so a failed expectation cannot leave CountingPump
    // installed for later tests.
    platform::InstallMessagePump(&CountingPump);
    regex::RegexObject regex;
    DecodePageText(BytesOf(Page("<meta charset=utf-8>", "x")), regex);
    const int afterConversion = pumpCalls;
    DecodePageText(BytesOf(Page("", "x")), regex);
    const int afterPlainPage = pumpCalls;
    platform::InstallMessagePump(nullptr);
    EXPECT_EQ(afterConversion, 1);
    // The search ran and came back empty: messages are still processed.
    EXPECT_EQ(afterPlainPage, 2);
    // The caller's object holds the charset search.
    EXPECT_EQ(regex.GetPattern(), "<meta.+?charset=[^\\w]?([-\\w]+)");
}

TEST(DecodePageText, ThreadsDecodeIndependently) {
    // Each thread has its own regex object and COM count, as each fetch does.
    const std::string body = Page("<meta charset=utf-8>", "中文歌名");
    const Text expected = Page("<meta charset=utf-8>", Gbk("中文歌名"));
    constexpr int kThreads = 4;
    // Each thread writes only its own element, so the counts need no lock. 50 correct decodes plus
    // the COM check make the expected 51 per thread.
    std::vector<int> correct(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            regex::RegexObject regex;
            for (int i = 0; i < 50; ++i) {
                correct[t] += DecodePageText(BytesOf(body), regex) == expected ? 1 : 0;
            }
            // Each thread's count is read inside that thread after its decodes and must be 1
            // there, whatever the other threads have done.
            correct[t] += platform::ComInitCount() == 1 ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(correct, std::vector<int>(kThreads, 51));
}

}  // namespace
}  // namespace melvara::http
