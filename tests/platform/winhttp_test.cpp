#include "platform/net/winhttp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text/codepage.h"
#include "raw_server.h"

namespace melvara::platform {
namespace {

using test::CannedReply;
using test::RawServer;
using test::Reply;

// An all-ones length in URL_COMPONENTS asks the cracker to fill that part with a pointer into the
// URL and its length.
constexpr WinHttpDword kWanted = ~WinHttpDword{0};

// A null part prints as "(null)", so an unfilled part fails the comparison readably instead of
// building a view over a null pointer.
std::string Part(const char16_t* text, WinHttpDword length) {
    return text == nullptr ? "(null)" : Utf16ToGbk(std::u16string_view(text, length));
}

TEST(WinHttpCrackUrlTest, PartsPointIntoTheGivenText) {
    struct Case {
        const char16_t* url;
        int scheme;
        const char* host;
        int port;
        const char* path;
        const char* extra;
    };
    // The cases cover these rules: the ports default to 443 and 80; the scheme matches in any
    // case; user info is left out of the host; IPv6 brackets are stripped; query and fragment go
    // to extra info. A URL with no path gives an empty path, not "/".
    const Case cases[] = {
        {u"https://music.localhost/p?a=1#f", INTERNET_SCHEME_HTTPS, "music.localhost", 443, "/p",
         "?a=1#f"},
        {u"http://music.localhost", INTERNET_SCHEME_HTTP, "music.localhost", 80, "", ""},
        {u"HTTP://h:8080/a/b", INTERNET_SCHEME_HTTP, "h", 8080, "/a/b", ""},
        {u"http://user:pw@h/x", INTERNET_SCHEME_HTTP, "h", 80, "/x", ""},
        {u"http://[::1]:81/", INTERNET_SCHEME_HTTP, "::1", 81, "/", ""},
        {u"http://h?q", INTERNET_SCHEME_HTTP, "h", 80, "", "?q"},
        {u"http://h/\u6B4C\u66F2.htm", INTERNET_SCHEME_HTTP, "h", 80, "/\xB8\xE8\xC7\xFA.htm", ""},
    };
    for (const Case& c : cases) {
        // The URL is copied into one buffer so that the checks below can confirm the host pointer
        // lies inside it.
        const std::u16string url = c.url;
        SCOPED_TRACE(Utf16ToGbk(url));
        URL_COMPONENTS parts;
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
            parts.dwExtraInfoLength = kWanted;
        ASSERT_TRUE(WinHttpCrackUrl(url.c_str(), 0, 0, &parts));
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(Part(parts.lpszHostName, parts.dwHostNameLength), c.host);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(Part(parts.lpszUrlPath, parts.dwUrlPathLength), c.path);
        EXPECT_EQ(Part(parts.lpszExtraInfo, parts.dwExtraInfoLength), c.extra);
        EXPECT_GE(parts.lpszHostName, url.c_str());
        EXPECT_LT(parts.lpszHostName, url.c_str() + url.size());
        EXPECT_EQ(parts.lpszUserName, nullptr);  // length 0: not wanted
    }
}

// The refused cases are: empty, another scheme, a relative URL, no host, a port that is out of
// range, not a number, or zero.
TEST(WinHttpCrackUrlTest, OnlyAbsoluteHttpAndHttpsCrack) {
    for (const char16_t* url :
         {u"", u"ftp://h/", u"h/path", u"/path", u"http://", u"http:///x", u"http://h:99999/",
          u"http://h:8x/", u"file:///etc/passwd", u"http://h:0/"}) {
        SCOPED_TRACE(Utf16ToGbk(url));
        URL_COMPONENTS parts;
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = kWanted;
        EXPECT_FALSE(WinHttpCrackUrl(url, 0, 0, &parts));
    }
    URL_COMPONENTS wrongSize;
    EXPECT_FALSE(WinHttpCrackUrl(u"http://h/", 0, 0, &wrongSize));
}

// One request through the functions, with the handles closed afterwards.
class Exchange {
  public:
    // Failures are not checked here; tests assert request() is non-null before using it.
    explicit Exchange(int port, const char16_t* verb = u"GET") {
        session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0);
        connection_ = WinHttpConnect(session_, u"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
        request_ = WinHttpOpenRequest(connection_, verb, u"/x", nullptr, nullptr, nullptr, 0);
    }
    ~Exchange() {
        WinHttpCloseHandle(request_);
        WinHttpCloseHandle(connection_);
        WinHttpCloseHandle(session_);
    }
    HINTERNET request() const { return request_; }

    // The exact length is passed, so the text is not read up to a terminator.
    bool Headers(const std::u16string& text, WinHttpDword modifiers) {
        return WinHttpAddRequestHeaders(request_, text.c_str(),
                                        static_cast<WinHttpDword>(text.size()), modifiers);
    }

  private:
    HINTERNET session_;
    HINTERNET connection_;
    HINTERNET request_;
};

constexpr WinHttpDword kAddOrReplace = WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE;

TEST(WinHttpRequestTest, HeadersGoOnTheWireExactlyAsGivenAndReplaceInPlace) {
    RawServer server({{Reply("200 OK", "", "")}});
    Exchange exchange(server.Port(), u"POST");
    ASSERT_NE(exchange.request(), nullptr);
    // The blank line inside the block is accepted; the call adds B, A and C.
    EXPECT_TRUE(exchange.Headers(u"B:  two \r\nA: 1\r\n\r\nC: 3\r\n", kAddOrReplace));
    // The name matches B without regard to case and takes its place before A, so the new spelling
    // and value are sent in B's slot.
    EXPECT_TRUE(exchange.Headers(u"b: 2", kAddOrReplace));  // same name: replaced in place
    // With only REPLACE and an empty value, C is removed, so it is absent from the recorded lines.
    EXPECT_TRUE(exchange.Headers(u"C:", WINHTTP_ADDREQ_FLAG_REPLACE));  // empty value: removed
    EXPECT_FALSE(exchange.Headers(u"no colon here", kAddOrReplace));
    const std::string body = "x=1";
    // The body is given with its length 3 and a total length of 3, and the server records it as
    // "x=1".
    ASSERT_TRUE(WinHttpSendRequest(exchange.request(), nullptr, 0, body.data(), 3, 3, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(exchange.request(), nullptr));
    ASSERT_EQ(server.Requests().size(), 1u);
    // No Accept, Expect or Content-Type of libcurl's own.
    EXPECT_THAT(test::HeaderLinesOf(server.Requests()[0]), testing::ElementsAre("b: 2", "A: 1"));
    EXPECT_EQ(test::BodyOf(server.Requests()[0]), "x=1");
}

TEST(WinHttpRequestTest, RawHeadersAreQueriedBySizeThenText) {
    // Header bytes are UTF-8, whatever code page a lone byte would start in.
    RawServer server({{Reply("200 OK", "X-One: 1\r\nX-Two: \xE6\x98\xA5\xC3\r\n", "")}});
    Exchange exchange(server.Port());
    ASSERT_TRUE(WinHttpSendRequest(exchange.request(), nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(exchange.request(), nullptr));
    WinHttpDword size = 0;
    WinHttpDword index = 0;
    // Asked with no buffer, the query fails with ERROR_INSUFFICIENT_BUFFER and reports the size
    // needed in bytes.
    EXPECT_FALSE(WinHttpQueryHeaders(exchange.request(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                                     nullptr, &size, &index));
    EXPECT_EQ(WinHttpLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The complete UTF-8 sequence becomes one UTF-16 unit, and the lone trailing byte becomes
    // U+FFFD. Content-Length: 0 appears as it was on the wire.
    const std::u16string expected =
        u"HTTP/1.1 200 OK\r\nX-One: 1\r\nX-Two: \u6625\uFFFD\r\nContent-Length: 0\r\n\r\n";
    // The size counts the terminating NUL and two bytes per unit: (expected.size() + 1) * 2.
    ASSERT_EQ(size, (expected.size() + 1) * 2);
    std::u16string buffer(size / 2, u'?');
    // index is reset before the second query.
    index = 0;
    ASSERT_TRUE(WinHttpQueryHeaders(exchange.request(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                                    buffer.data(), &size, &index));
    EXPECT_EQ(buffer, expected + u'\0');
}

TEST(WinHttpRequestTest, ACutBodyFailsTheReadAfterTheBytesThatArrived) {
    // The reply promises 50 bytes but carries 10 before the connection ends.
    RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n0123456789"}});
    Exchange exchange(server.Port());
    ASSERT_TRUE(WinHttpSendRequest(exchange.request(), nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(exchange.request(), nullptr));
    std::string received;
    char buffer[64];
    WinHttpDword available = 0;
    WinHttpDword read = 0;
    bool failed = false;
    // The ten bytes that arrived must be read out first; only then does a read fail, with
    // ERROR_WINHTTP_CONNECTION_ERROR.
    while (WinHttpQueryDataAvailable(exchange.request(), &available) && available > 0) {
        if (!WinHttpReadData(exchange.request(), buffer, available, &read)) {
            failed = true;
            break;
        }
        received.append(buffer, read);
    }
    EXPECT_EQ(received, "0123456789");
    EXPECT_TRUE(failed);
    EXPECT_EQ(WinHttpLastError(), ERROR_WINHTTP_CONNECTION_ERROR);
}

TEST(WinHttpHandleTest, MisuseFailsCleanly) {
    EXPECT_FALSE(WinHttpCloseHandle(nullptr));
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, 0);
    ASSERT_NE(session, nullptr);
    // A session is not a request; an unknown option is refused.
    const WinHttpDword value = 1;
    // WINHTTP_OPTION_DISABLE_FEATURE is refused on a session, and receiving a response on a
    // session fails too.
    EXPECT_FALSE(WinHttpSetOption(session, WINHTTP_OPTION_DISABLE_FEATURE, &value, 4));
    EXPECT_FALSE(WinHttpReceiveResponse(session, nullptr));
    // Named proxies and async sessions are refused at open, and an empty host at connect.
    EXPECT_EQ(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, u"", nullptr, 0), nullptr);
    EXPECT_EQ(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", nullptr, WINHTTP_FLAG_ASYNC),
              nullptr);
    EXPECT_EQ(WinHttpConnect(session, u"", 80, 0), nullptr);
    HINTERNET connection = WinHttpConnect(session, u"h.localhost", 80, 0);
    HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(WinHttpSetOption(request, 12345, &value, 4));
    // A value of 2 bytes instead of 4 is refused, as are an unknown option number, auth scheme 2
    // and a time-out of -2.
    EXPECT_FALSE(WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &value, 2));
    EXPECT_FALSE(
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, 2, u"u", u"p", nullptr));
    EXPECT_FALSE(WinHttpSetTimeouts(request, -2, 0, 0, 0));
    EXPECT_FALSE(WinHttpReadData(request, nullptr, 0, nullptr));  // nothing sent yet
    EXPECT_TRUE(WinHttpCloseHandle(session));  // children stay usable on their own
    EXPECT_TRUE(WinHttpCloseHandle(request));
    // A second close of the same handle fails.
    EXPECT_FALSE(WinHttpCloseHandle(request));
    EXPECT_TRUE(WinHttpCloseHandle(connection));
}

}  // namespace
}  // namespace melvara::platform
