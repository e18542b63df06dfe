/*
 * Drives FetchWithWinHttp against scripted local servers and checks what goes on the wire and what
 * comes back through the pointers in WinHttpFetchOptions. The page returns as GBK Text, and error
 * texts are looked up by number through WinHttpFetchMessage. Tests cover request lines, the fixed
 * default header order, merging of caller headers and cookie jars, cookie normalisation,
 * redirects, credentials, proxies and message pumping. On failure the fetch returns an empty page,
 * writes the message to statusText and leaves the other outputs as set. Platform constants and
 * #ifdef blocks hold where Windows and the other build differ.
 */
#include "http/winhttp_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/request_object_fetch.h"
#include "platform/com/com.h"
#include "platform/process/message_pump.h"
#include "platform/text/codepage.h"
#ifdef _WIN32
#include "remote_servers.h"
#else
#include "loopback_server.h"
#include "raw_server.h"
#include "test_certificates.h"
#endif

namespace melvara::http {
namespace {

using test::CannedReply;
using test::HeaderLinesOf;
using test::RawServer;
using test::Reply;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The six lines sent when the caller adds none, in wire order. Later tests index them as d[0] to
// d[5], so changing their order changes those expectations.
const std::vector<std::string> kDefaultLines = {
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Accept: text/html, application/xhtml+xml, */*",
    "Accept-Encoding: gbk, GB2312",
    "Accept-Language: zh-cn",
    "Content-Type: application/x-www-form-urlencoded",
    "Cache-Control: no-cache",
};

// Messages and decoded pages come back in GBK, so UTF-8 literals are converted before comparing.
Text Gbk(const char* utf8) {
    return platform::Utf8ToGbk(utf8);
}

// The body defaults to "ok"; header lines are passed as one CRLF-joined block.
RawServer OkServer(const std::string& headerLines = "", const std::string& body = "ok") {
    return RawServer({{Reply("200 OK", headerLines, body)}});
}

TEST(WinHttpFetchTest, MessagesHaveTheirExactTexts) {
    // Numbers 700 to 713 have texts except 706. 706 and the neighbours just outside the range, 699
    // and 714, give empty text.
    const std::pair<int, const char*> messages[] = {
        {700, "700 当前系统不支持WinHttp服务!"},
        {701, "701 解析URL地址失败!"},
        {702, "702 创建WinHttp会话失败!"},
        {703, "703 创建WinHttp连接失败!"},
        {704, "704 创建WinHttp请求失败!"},
        {705, "705 设置超时时间失败!"},
        {706, ""},
        {707, "707 设置代理凭证失败!"},
        {708, "708 禁止自动设置Cookies失败!"},
        {709, "709 重定向设置失败!"},
        {710, "710 设置协议头失败!"},
        {711, "711 发送请求失败!"},
        {712, "712 服务器未响应!"},
        {713, "713 读取数据失败!"},
        {699, ""},
        {714, ""},
    };
    for (const auto& [number, text] : messages) {
        // Streaming the number names the failing entry.
        EXPECT_EQ(WinHttpFetchMessage(number), Gbk(text)) << number;
    }
}

TEST(WinHttpFetchTest, DefaultHeadersGoOnTheWireInOrderForEveryMethod) {
    struct Case {
        std::optional<int> method;
        const char* verb;
    };
    // Methods 1, 2 and 3 give POST, HEAD and PUT. No method, 9 and -1 all fall back to GET. Every
    // verb gets the same default header lines.
    const Case cases[] = {
        {std::nullopt, "GET"}, {1, "POST"}, {2, "HEAD"}, {3, "PUT"}, {9, "GET"}, {-1, "GET"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        RawServer server = OkServer();
        Text status;
        // statusText receives the status code and reason phrase from the status line.
        FetchWithWinHttp(server.Url("/p?a=1"), {.method = c.method, .statusText = &status});
        EXPECT_EQ(status, "200 OK");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(test::RequestLineOf(requests[0]), std::string(c.verb) + " /p?a=1 HTTP/1.1");
        // ElementsAreArray checks count and order, so no Cookie, Authorization or other line
        // appears when none was asked for.
        EXPECT_THAT(HeaderLinesOf(requests[0]), ElementsAreArray(kDefaultLines));
    }
}

TEST(WinHttpFetchTest, ObjectNameIsThePathAndQueryOrSlash) {
    struct Case {
        const char* pathAndQuery;  // after host and port
        const char* target;
    };
    // An empty path becomes "/", a bare query gets "/" before it, and a fragment is dropped. The
    // code-page path is re-encoded and percent-escaped, its space as %20.
    const Case cases[] = {
        {"", "/"},
        {"?a=1", "/?a=1"},
        {"/p?a=1#frag", "/p?a=1"},
        {"/down/\xB8\xE8 \xC7\xFA.htm", "/down/%E6%AD%8C%20%E6%9B%B2.htm"},  // GBK "歌 曲"
    };
    for (const Case& c : cases) {
        RawServer server = OkServer();
        // Built by hand instead of through server.Url, so the path can be empty or begin with '?'.
        FetchWithWinHttp("http://127.0.0.1:" + std::to_string(server.Port()) + c.pathAndQuery);
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(test::RequestLineOf(server.Requests()[0]),
                  std::string("GET ") + c.target + " HTTP/1.1");
    }
}

// Where a header that replaces an earlier one of its name goes on the wire is
// the system's own choice.
#ifdef _WIN32
constexpr bool kReplacedInPlace = false;
#else
// Selects between the two orders expected in the Content-Type and Accept cases below.
constexpr bool kReplacedInPlace = true;
#endif

TEST(WinHttpFetchTest, CallerHeadersAndCookiesCombineWithTheDefaults) {
    struct Case {
        const char* headers;
        Text* cookies;
        std::vector<std::string> wire;
    };
    // The jar is passed by address; an empty jar adds no Cookie line.
    Text cookieA = "a=1";
    Text empty;
    const auto& d = kDefaultLines;
    // Caller lines go first, split at CRLF and kept in the order given, not sorted. The defaults
    // follow, and a non-empty jar adds a Cookie line last with the jar's text unchanged.
    const Case cases[] = {
        // Matched with letter case disregarded: no default User-Agent.
        {"user-agent: X", nullptr, {"user-agent: X", d[1], d[2], d[3], d[4], d[5]}},
        // "Content-Type:" is matched with case: the default is added and, as
        // the same header, replaces the caller's line (the stand-in in its
        // place, the system at the end).
        {"content-type: text/plain", nullptr,
         kReplacedInPlace ? std::vector{d[4], d[0], d[1], d[2], d[3], d[5]}
                          : std::vector{d[0], d[1], d[2], d[3], d[4], d[5]}},
        // "Accept: " needs its space: the default is added and replaces it.
        {"Accept:text/plain", nullptr,
         kReplacedInPlace ? std::vector{d[1], d[0], d[2], d[3], d[4], d[5]}
                          : std::vector{d[0], d[1], d[2], d[3], d[4], d[5]}},
        // "Cookie: " found inside another line: no Cookie line.
        {"X-Info: Cookie: none",
         &cookieA,
         {"X-Info: Cookie: none", d[0], d[1], d[2], d[3], d[4], d[5]}},
        {"", &cookieA, {d[0], d[1], d[2], d[3], d[4], d[5], "Cookie: a=1"}},
        {"", &empty, {d[0], d[1], d[2], d[3], d[4], d[5]}},
        {"B: 2\r\nA: 1", nullptr, {"B: 2", "A: 1", d[0], d[1], d[2], d[3], d[4], d[5]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        RawServer server = OkServer();
        const Text headers = c.headers;
        FetchWithWinHttp(server.Url(), {.cookies = c.cookies, .headers = headers});
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_THAT(HeaderLinesOf(server.Requests()[0]), ElementsAreArray(c.wire));
    }
}

TEST(WinHttpFetchTest, PostDataIsTheBodyWhateverTheMethod) {
    // Methods 0, 1 and 3 all send postData as the request body.
    for (const int method : {0, 1, 3}) {
        RawServer server = OkServer();
        // The body reaches the server byte for byte; its non-ASCII bytes are not converted as the
        // path's are.
        FetchWithWinHttp(server.Url(), {.method = method, .postData = "a=1&b=\xD6\xD0"});
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(test::BodyOf(server.Requests()[0]), "a=1&b=\xD6\xD0");
    }
}

TEST(WinHttpFetchTest, ResponseCookiesAreNormalisedReturnedAndMergedWhenGiven) {
    // given chooses whether a jar pointer is passed. shownHeader is one line expected in
    // responseHeaders. returned and cookiesAfter are the expected returnedCookies and jar.
    struct Case {
        const char* responseHeaders;
        bool given;
        const char* cookiesBefore;
        const char* shownHeader;
        const char* returned;
        const char* cookiesAfter;
    };
    // The second case, worked through: "a=1; path=/" and "b=2" give returned "a=1;b=2", and the
    // jar "x=9" becomes "x=9;a=1;b=2;". Attributes are dropped and each new pair ends with ';'.
    // Without a jar, the returned pairs are joined by "; " instead. Header names come out as
    // "Set-Cookie" whatever their case. HttpOnly stays in the header but not in the pairs. A jar
    // "a = 1" with nothing new comes back as "a=1", its spaces gone and no ';' added.
    const Case cases[] = {
        {"Set-Cookie: a=1; path=/\r\nset-cookie: b=2\r\n", false, "", "Set-Cookie: b=2", "a=1; b=2",
         ""},
        {"Set-Cookie: a=1; path=/\r\nset-cookie: b=2\r\n", true, "x=9", "Set-Cookie: b=2",
         "a=1;b=2", "x=9;a=1;b=2;"},
        {"set-cookie: s=1; HttpOnly\r\n", true, "", "Set-Cookie: s=1; HttpOnly", "s=1", "s=1;"},
        {"SET-COOKIE: n=v\r\n", true, "", "Set-Cookie: n=v", "n=v", "n=v;"},
        {"X-Other: 1\r\n", true, "a = 1", "X-Other: 1", "", "a=1"},
#ifndef _WIN32
        // UTF-8 on the wire, code page 936 to the caller ("\u6625"). The
        // system reads header bytes in a code page of its own (wine: 1252).
        {"Set-Cookie: c=\xE6\x98\xA5\r\n", true, "", "Set-Cookie: c=\xB4\xBA", "c=\xB4\xBA",
         "c=\xB4\xBA;"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.responseHeaders);
        RawServer server = OkServer(c.responseHeaders);
        Text cookies = c.cookiesBefore;
        // Preset to "stale" so the last case, which expects "", shows returnedCookies is
        // overwritten even when no cookie arrived.
        Text returned = "stale";
        Text responseHeaders;
        FetchWithWinHttp(server.Url(), {.cookies = c.given ? &cookies : nullptr,
                                        .returnedCookies = &returned,
                                        .responseHeaders = &responseHeaders});
        // responseHeaders holds the whole head: status line, then each header line ended by CRLF,
        // then the blank line.
        EXPECT_THAT(responseHeaders, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_THAT(responseHeaders, testing::HasSubstr(std::string(c.shownHeader) + "\r\n"));
        EXPECT_THAT(responseHeaders, testing::EndsWith("\r\n\r\n"));
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(cookies, c.cookiesAfter);
    }
}

TEST(WinHttpFetchTest, ACookieWithABareCrIsDroppedAndLaterFetchesStillSend) {
    // The lone lead byte 0xC3 must not take the CR after it into its line.
    RawServer evil(
        {{Reply("200 OK", "Set-Cookie: b=1\rX-Evil: 1\r\nSet-Cookie: h=\xC3\r\nSet-Cookie: g=2\r\n",
                "ok")}});
    Text cookies = "c=0";
    Text responseHeaders;
    FetchWithWinHttp(evil.Url(), {.cookies = &cookies, .responseHeaders = &responseHeaders});
    // g=2 still shows as a line of its own, so the lines after the bare CR and the unreadable byte
    // are read from their true starts.
    EXPECT_THAT(responseHeaders, testing::HasSubstr("\r\nSet-Cookie: g=2\r\n"));
    // The unreadable byte arrives as '?'; the CR cookie is gone.
    EXPECT_EQ(cookies, "c=0;h=?;g=2;");

    // A second fetch with the same jar checks the result is still a sendable header. The jar goes
    // out as the Cookie value unchanged, trailing ';' included.
    RawServer next = OkServer();
    Text status;
    // The return value is the response body.
    EXPECT_EQ(FetchWithWinHttp(next.Url(), {.cookies = &cookies, .statusText = &status}), "ok");
    EXPECT_EQ(status, "200 OK");
    ASSERT_EQ(next.Requests().size(), 1u);
    EXPECT_EQ(test::HeaderValueOf(next.Requests()[0], "Cookie"), "c=0;h=?;g=2;");
}

TEST(WinHttpFetchTest, OwnCookieHandlingRunsOnlyWhenCookiesAreGiven) {
    // A cookie set by a redirect comes back on the followed request only while
    // the fetch's own cookie handling is on (cookies given).
    // The redirects keep their connection open: wine sends the followed
    // request on a pooled connection without retrying one the server closed.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        RawServer server({{Reply("302 Found", "Set-Cookie: r=1; path=/\r\nLocation: /next\r\n", ""),
                           CannedReply::Then::KeepOpen},
                          {Reply("200 OK", "", "ok")}});
        Text cookies;
        // With a jar given, the redirect's cookie goes out on the followed request as "r=1", its
        // path attribute dropped. Without one, the followed request carries no Cookie.
        FetchWithWinHttp(server.Url("/start"), {.cookies = given ? &cookies : nullptr});
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(test::HeaderValueOf(requests[1], "Cookie"), given ? "r=1" : "");
    }
}

TEST(WinHttpFetchTest, RedirectsAreFollowedUnlessSwitchedOff) {
    for (const bool noRedirect : {false, true}) {
        SCOPED_TRACE(noRedirect);
        RawServer server(
            {{Reply("302 Found", "Location: /next\r\n", "moved"), CannedReply::Then::KeepOpen},
             {Reply("200 OK", "", "arrived")}});
        Text status;
        Text location = "unset";
        Bytes bytes;
        const Text page = FetchWithWinHttp(server.Url("/start"), {.noRedirect = noRedirect,
                                                                  .location = &location,
                                                                  .statusText = &status,
                                                                  .responseBytes = &bytes});
        // With noRedirect, the 302 itself is the result: its status, its own body "moved" and its
        // Location.
        EXPECT_EQ(status, noRedirect ? "302 Found" : "200 OK");
        EXPECT_EQ(page, noRedirect ? "moved" : "arrived");
        // For this ASCII body, the returned text and the raw bytes are the same.
        EXPECT_EQ(Text(bytes.begin(), bytes.end()), page);
        EXPECT_EQ(location, noRedirect ? "/next" : "unset");  // written only when present
    }
}

// The system names the default port in a proxied request's target, and sends
// proxy credentials only when the proxy asks for them.
#ifdef _WIN32
constexpr char kProxiedRequestLine[] = "GET http://music.localhost:80/down/1.htm HTTP/1.1";
constexpr bool kProxyCredentialsUpFront = false;
#else
constexpr char kProxiedRequestLine[] = "GET http://music.localhost/down/1.htm HTTP/1.1";
constexpr bool kProxyCredentialsUpFront = true;
#endif

TEST(WinHttpFetchTest, BasicCredentialsForServerAndProxy) {
    struct Case {
        const char* user;
        const char* password;
        const char* authorization;
    };
    // Only a full pair sends credentials. User u with password p gives the Basic value; a missing
    // user or password sends no Authorization header at all.
    const Case cases[] = {{"u", "p", "Basic dTpw"}, {"u", "", ""}, {"", "p", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        RawServer server = OkServer();
        FetchWithWinHttp(server.Url(), {.user = c.user, .password = c.password});
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(test::HeaderValueOf(server.Requests()[0], "Authorization"), c.authorization);

        // The proxy is a plain server that answers the forwarded request itself, so the request
        // only has to reach it.
        RawServer proxy = OkServer();
        Text status;
        // Through a proxy, the request line carries the absolute URL, compared with
        // kProxiedRequestLine.
        FetchWithWinHttp("http://music.localhost/down/1.htm",
                         {.proxy = "127.0.0.1:" + std::to_string(proxy.Port()),
                          .proxyUser = c.user,
                          .proxyPassword = c.password,
                          .statusText = &status});
        EXPECT_EQ(status, "200 OK");
        ASSERT_EQ(proxy.Requests().size(), 1u);
        EXPECT_EQ(test::RequestLineOf(proxy.Requests()[0]), kProxiedRequestLine);
        // The stand-in sends Basic credentials up front; the system waits for
        // the proxy to ask (a 407), which this proxy never does.
        EXPECT_EQ(test::HeaderValueOf(proxy.Requests()[0], "Proxy-Authorization"),
                  kProxyCredentialsUpFront ? c.authorization : "");
    }
}

TEST(WinHttpFetchTest, HttpsThroughAProxyAsksForATunnel) {
    // A 403 to the CONNECT leaves no tunnel, so no page comes back.
    RawServer proxy({{Reply("403 Forbidden", "", "")}});
    Text status;
    const Text page = FetchWithWinHttp("https://music.localhost/x",
                                       {.proxy = "127.0.0.1:" + std::to_string(proxy.Port()),
                                        .proxyUser = "pu",
                                        .proxyPassword = "pp",
                                        .statusText = &status});
    EXPECT_EQ(page, "");
    // At least one request must arrive; only the first, the tunnel request, is checked.
    ASSERT_GE(proxy.Requests().size(), 1u);
    // The tunnel names the host and port 443, the default taken from the https scheme.
    EXPECT_EQ(test::RequestLineOf(proxy.Requests()[0]), "CONNECT music.localhost:443 HTTP/1.1");
    // The value is the Basic form of pu and pp, expected only where credentials go up front.
    EXPECT_EQ(test::HeaderValueOf(proxy.Requests()[0], "Proxy-Authorization"),
              kProxyCredentialsUpFront ? "Basic cHU6cHA=" : "");
}

TEST(WinHttpFetchTest, AnErrorStatusIsStillAResponse) {
    RawServer server({{Reply("404 Not Found", "", "no such page")}});
    Text status;
    // A 404 still returns its body and status, unlike the failures below, which return "".
    EXPECT_EQ(FetchWithWinHttp(server.Url(), {.statusText = &status}), "no such page");
    EXPECT_EQ(status, "404 Not Found");
}

// A body that goes silent instead fails the fetch (hostile_fetch_test).
TEST(WinHttpFetchTest, ABodyCutShortKeepsWhatArrived) {
    // The head announces 100 bytes, but only "first part", 10 bytes, arrives before the server
    // closes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part";
    RawServer server({{head, CannedReply::Then::Close}});
    Text status;
    Bytes bytes;
    // Preset to Other so the test shows that error is written.
    FetchError error = FetchError::Other;
    const Text page = FetchWithWinHttp(
        server.Url(), {.statusText = &status, .responseBytes = &bytes, .error = &error});
    EXPECT_EQ(Text(bytes.begin(), bytes.end()), "first part");
    EXPECT_EQ(page, "first part");
    EXPECT_EQ(status, "200 OK");  // the read failure's 713 is replaced
    EXPECT_EQ(error, FetchError::Incomplete);
}

// Every output keeps its caller's value after a failure, except statusText.
struct Outputs {
    // The spaces matter: the fetch rewrites a jar "a = 1" as "a=1", so any write to cookies would
    // show.
    Text cookies = "c = 1";
    Text returned = "r";
    Text responseHeaders = "h";
    Text location = "l";
    Text status = "s";
    Bytes bytes = {'b'};

    // The options point into this object, so it must outlive the call. timeoutSeconds is the one
    // setting the cases vary.
    WinHttpFetchOptions Options(int timeoutSeconds = 0) {
        return {.cookies = &cookies,
                .returnedCookies = &returned,
                .responseHeaders = &responseHeaders,
                .timeoutSeconds = timeoutSeconds,
                .location = &location,
                .statusText = &status,
                .responseBytes = &bytes};
    }
    // statusText is the only output a failure may change; the rest must still hold the values set
    // above.
    void ExpectUntouchedBut(const Text& expectedStatus) const {
        EXPECT_EQ(status, expectedStatus);
        EXPECT_EQ(cookies, "c = 1");
        EXPECT_EQ(returned, "r");
        EXPECT_EQ(responseHeaders, "h");
        EXPECT_EQ(location, "l");
        EXPECT_EQ(bytes, Bytes{'b'});
    }
};

TEST(WinHttpFetchTest, FailuresWriteTheirMessageAndNothingElse) {
    // Sends nothing and stalls; with a one-second timeout it yields the no-response message.
    RawServer silent({{"", CannedReply::Then::Stall}});
    // The head stops inside a header name and the connection ends, so no whole head arrives.
    RawServer headless({{"HTTP/1.1 200 OK\r\nContent-"}});
    // Used for the connect-timeout case, together with a one-second timeout.
    test::FullBacklogPort backlogged;
#ifdef _WIN32
    RawServer behindUntrusted = OkServer();
    const test::TlsFront untrustedFront("unknown-ca", behindUntrusted.Port());
    const std::string untrustedUrl = untrustedFront.Url("/");
#else
    test::LoopbackServer untrusted(test::UntrustedCertificates());
    untrusted.Start();
    // Its certificates are not trusted; the case expects the send failure, 711.
    const std::string untrustedUrl = untrusted.Url("/", "music.localhost");
#endif
    struct Case {
        const char* name;
        std::string url;
        int message;
        int timeoutSeconds;
    };
    // 701 covers URLs that cannot be parsed, including port 99999, above 65535. 711 covers a
    // failed send, whether refused, timed out or rejected over TLS. 712 covers a server that gives
    // no whole response head.
    const Case cases[] = {
        {"empty url", "", 701, 0},
        {"ftp", "ftp://music.localhost/a", 701, 0},
        {"relative", "/down/1.htm", 701, 0},
        {"bad port", "http://127.0.0.1:99999/", 701, 0},
        {"refused", "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/", 711, 0},
        {"connect timeout", "http://127.0.0.1:" + std::to_string(backlogged.Port()) + "/", 711, 1},
        {"unknown CA", untrustedUrl, 711, 0},
        {"silent server", silent.Url(), 712, 1},
#ifndef _WIN32
        // wine's WinHttp takes a head cut off at its end for a whole one.
        {"head cut", headless.Url(), 712, 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs out;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(FetchWithWinHttp(c.url, out.Options(c.timeoutSeconds)), "");
        // Eight seconds bounds each case, so the one-second timeouts must actually be honoured.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        // The message number fixes the exact statusText the failure must leave.
        out.ExpectUntouchedBut(WinHttpFetchMessage(c.message));
        // No COM initialisation may be left counted after a failed call.
        EXPECT_EQ(platform::ComInitCount(), 0);
    }
    silent.Release();
}

#ifdef _WIN32
// Under wine the HTTPS server is a TLS front in the fixture host, trusted by
// the prefix; only "localhost" resolves there.
const std::string kUtf8Page =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "</head><body>\xE6\xAD\x8C\xE6\x9B\xB2\xE4\xB8\x8B\xE8\xBD\xBD</body></html>";  // 歌曲下载

// kUtf8Page declares charset=utf-8 in a meta tag; the page is expected back in GBK.
TEST(WinHttpFetchTest, HttpsWithTheTrustedTestCaDecodesAUtf8Page) {
    RawServer backend({{Reply("200 OK", "Content-Type: text/html\r\n", kUtf8Page)}});
    // Serves HTTPS with the trusted test certificate in front of the plain backend.
    const test::TlsFront front("trusted", backend.Port());
    Text status;
    const Text page = FetchWithWinHttp(front.Url("/down/1.htm"), {.statusText = &status});
    EXPECT_EQ(status, "200 OK");
    EXPECT_THAT(page, testing::HasSubstr(Gbk("<body>歌曲下载</body>")));
}

// Over plain HTTP: given cookies switch on revocation checks (option 79,
// value 1), which the test CA, without a revocation list, cannot pass.
TEST(WinHttpFetchTest, CallsShareNothing) {
    RawServer backend(
        {{Reply("302 Found", "Set-Cookie: session=secret; path=/\r\nLocation: /plain\r\n", ""),
          CannedReply::Then::KeepOpen},
         {Reply("200 OK", "Content-Type: text/plain\r\n", "plain"), CannedReply::Then::KeepOpen}});
    // An empty jar, given, turns on the fetch's own cookie handling for call one.
    Text jar;
    EXPECT_EQ(
        FetchWithWinHttp(backend.Url("/set"),
                         {.cookies = &jar, .headers = "X-Secret: 1", .user = "u", .password = "p"}),
        "plain");
    Text fresh;
    // Call two uses a fresh jar and call three none. Neither may carry call one's cookie,
    // credentials or extra header.
    EXPECT_EQ(FetchWithWinHttp(backend.Url("/plain"), {.cookies = &fresh}), "plain");
    EXPECT_EQ(FetchWithWinHttp(backend.Url("/plain")), "plain");

    const auto requests = backend.Requests();
    // Four requests: /set and its followed /plain in call one, then one each for calls two and
    // three.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(test::HeaderValueOf(requests[1], "Cookie"), "session=secret");  // within call one
    for (std::size_t i = 2; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::HeaderValueOf(requests[i], "Cookie"), "");
        EXPECT_EQ(test::HeaderValueOf(requests[i], "Authorization"), "");
        EXPECT_EQ(test::HeaderValueOf(requests[i], "X-Secret"), "");
    }
}

TEST(WinHttpFetchTest, ThreadsFetchAtOnce) {
    // Kept open: wine takes a pooled connection the server has closed for a
    // broken request instead of opening another.
    RawServer backend(
        {{Reply("200 OK", "Content-Type: text/plain\r\n", "page"), CannedReply::Then::KeepOpen}});
    const test::TlsFront front("trusted", backend.Port());
    // Guards failures, which all four threads append to.
    std::mutex mutex;
    std::vector<std::string> failures;  // what failed, and why
    std::vector<std::thread> threads;
    // Four threads of five fetches each; every URL is distinct through t * 100 + i.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const std::string url = front.Url("/down/" + std::to_string(t * 100 + i) + ".htm");
                FetchError objectError = FetchError::None;
                FetchError apiError = FetchError::None;
                // One thread alone uses the request object, beside the others'
                // WinHttp calls: wine's object loses about one completion in a
                // hundred when several run at once on different threads (seen
                // with a bare program of its own), and the program never runs
                // two at once.
                bool objectFetched = true;
                if (t == 0) {
                    const Bytes bytes = FetchWithRequestObject(url, {.error = &objectError});
                    objectFetched = std::string(bytes.begin(), bytes.end()) == "page";
                }
                const Text page = FetchWithWinHttp(url, {.error = &apiError});
                // A failure records the URL and both error codes as ints, so the report shows
                // which route failed.
                if (page != "page" || !objectFetched) {
                    const std::lock_guard lock(mutex);
                    failures.push_back(url + ": request object " +
                                       std::to_string(static_cast<int>(objectError)) +
                                       ", WinHttp " + std::to_string(static_cast<int>(apiError)));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // IsEmpty prints every recorded failure when it fails.
    EXPECT_THAT(failures, testing::IsEmpty());
}

#else
TEST(WinHttpFetchTest, HttpsWithTheTrustedTestCaDecodesAUtf8Page) {
    // Trusts the test CA before the server starts, so the HTTPS fetch can verify its certificate.
    test::TrustTestCa();
    test::LoopbackServer server(test::TestCertificates());
    // The handler returns a UTF-8 page; the fetch is expected to follow its charset and return
    // GBK.
    server.server().Get("/down/1.htm", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "</head><body>歌曲下载</body></html>",
            "text/html");
    });
    server.Start();
    Text status;
    const Text page =
        FetchWithWinHttp(server.Url("/down/1.htm", "music.localhost"), {.statusText = &status});
    EXPECT_EQ(status, "200 OK");
    EXPECT_THAT(page, testing::HasSubstr(Gbk("<body>歌曲下载</body>")));
}

TEST(WinHttpFetchTest, CallsShareAConnectionButNothingElse) {
    test::TrustTestCa();
    test::LoopbackServer server(test::TestCertificates());
    server.server().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=secret; path=/");
        response.set_redirect("/plain");
    });
    server.server().Get("/plain", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain", "text/plain");
    });
    server.Start();

    Text jar;
    EXPECT_EQ(
        FetchWithWinHttp(server.Url("/set", "music.localhost"),
                         {.cookies = &jar, .headers = "X-Secret: 1", .user = "u", .password = "p"}),
        "plain");
    Text fresh;
    EXPECT_EQ(FetchWithWinHttp(server.Url("/plain", "music.localhost"), {.cookies = &fresh}),
              "plain");
    EXPECT_EQ(FetchWithWinHttp(server.Url("/plain", "music.localhost")), "plain");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Call one's followed request carries exactly one Cookie header, the one its own redirect set.
    EXPECT_EQ(requests[1].headers.count("Cookie"), 1u);  // the redirect, within call one
    for (std::size_t i = 2; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // The same client port as the first request shows calls two and three reuse call one's
        // connection, yet carry none of its cookies, credentials or extra header.
        EXPECT_EQ(requests[i].remotePort, requests[0].remotePort);  // one connection
        EXPECT_EQ(requests[i].headers.count("Cookie"), 0u);
        EXPECT_EQ(requests[i].headers.count("Authorization"), 0u);
        EXPECT_EQ(requests[i].headers.count("X-Secret"), 0u);
    }
}

TEST(WinHttpFetchTest, ThreadsFetchAtOnceThroughTheSharedCache) {
    test::TrustTestCa();
    test::LoopbackServer server(test::TestCertificates());
    server.server().Get(R"(/down/(\d+)\.htm)",
                        [](const httplib::Request& request, httplib::Response& response) {
                            // The page echoes the number from the path, so a reply sent to the
                            // wrong request would not match.
                            response.set_content("page " + request.matches[1].str(), "text/plain");
                        });
    server.Start();
    // Atomic because four threads increment it.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string id = std::to_string(t * 100 + i);
                const std::string url = server.Url("/down/" + id + ".htm", "music.localhost");
                const Bytes bytes = FetchWithRequestObject(url);
                // A fetch counts only if both routes return this URL's page.
                if (FetchWithWinHttp(url) == "page " + id &&
                    std::string(bytes.begin(), bytes.end()) == "page " + id) {
                    ++good;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads × 10 fetches each = 40.
    EXPECT_EQ(good.load(), 40);
}

#endif

// Global because the installed pump is a plain function pointer with no context.
std::atomic<int> pumped{0};
void CountingPump() {
    ++pumped;
}

TEST(WinHttpFetchTest, PendingMessagesAreProcessedPerHeaderLineAndOnTheWayOut) {
    // Installed for this test only, and removed at its end so other tests add nothing to the
    // counter.
    platform::InstallMessagePump(&CountingPump);
    RawServer server = OkServer("A: 1\r\nB: 2\r\n");
    // Reset after the install and the server setup, so only the fetch's own pumping is counted.
    pumped = 0;
    FetchWithWinHttp(server.Url());
    // Status line, A, B, Content-Length, the blank line, and the way out.
    EXPECT_GE(pumped.load(), 6);
    pumped = 0;
    // An empty URL fails early with 701, yet still pumps at least once on the way out.
    FetchWithWinHttp("");
    EXPECT_GE(pumped.load(), 1);
    // Removes the pump so later fetches do not call CountingPump.
    platform::InstallMessagePump(nullptr);
}

}  // namespace
}  // namespace melvara::http
