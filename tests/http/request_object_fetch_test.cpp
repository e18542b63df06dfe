/*
 * FetchWithRequestObject is tested in two ways. Against RawServer loopback servers, the tests read
 * what reached the wire: request line, header order, body, proxy use, redirects and the cookies
 * sent next. With RecordingObject installed through RequestObjectsMadeBy, every member call is
 * logged, so call order, COM balance, object lifetime and creation failure can be checked. Options
 * are passed as designated initialisers, and the out-parameters (cookies, headers,
 * responseHeaders, statusCode, returnedCookies) are preset to sentinel values to show whether a
 * call rewrote them. kHeaderSetTwiceGoesOutTwice records where the system's object and the other
 * build differ.
 */
#include "http/request_object_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/text/codepage.h"
#include "scripted_request_objects.h"
#ifdef _WIN32
#include "remote_servers.h"
#else
#include "hostile_server.h"
#include "raw_server.h"
#endif

namespace melvara::http {
namespace {

using test::CannedReply;
using test::HeaderLinesOf;
using test::RawServer;
using test::Reply;
using testing::ElementsAre;
using testing::ElementsAreArray;

// These two lines are expected, byte for byte, at the end of every default header set, after
// Accept, Referer and Accept-Language.
const char* const kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const char* const kContentType = "Content-Type: application/x-www-form-urlencoded";

std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A server with a single canned 200 reply. Each test that expects exactly one request builds its
// own.
RawServer OkServer(const std::string& headerLines = "", const std::string& body = "ok") {
    return RawServer({{Reply("200 OK", headerLines, body)}});
}

TEST(RequestObjectFetchTest, DefaultHeadersGoOnTheWireInOrderForEveryMethod) {
    struct Case {
        std::optional<int> method;
        const char* requestLine;
    };
    // Only 1 and 2 map to POST and HEAD. The missing value, 0, 7 and -1 all send GET.
    const Case cases[] = {{std::nullopt, "GET"}, {0, "GET"}, {1, "POST"},
                          {2, "HEAD"},           {7, "GET"}, {-1, "GET"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestLine);
        RawServer server = OkServer();
        const std::string url = server.Url("/p?a=1");
        FetchWithRequestObject(url, {.method = c.method});
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(test::RequestLineOf(requests[0]),
                  std::string(c.requestLine) + " /p?a=1 HTTP/1.1");
        // The defaults go out in this order, and Referer is always the URL being fetched, query
        // included.
        EXPECT_THAT(HeaderLinesOf(requests[0]),
                    ElementsAre("Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                kUserAgent, kContentType));
    }
}

// Where the system's object and the stand-in differ in what the wire shows.
#ifdef _WIN32
constexpr bool kHeaderSetTwiceGoesOutTwice = false;
#else
constexpr bool kHeaderSetTwiceGoesOutTwice = true;
#endif

TEST(RequestObjectFetchTest, CallerHeadersAreCompletedAndSentLineByLine) {
    struct Case {
        const char* headers;
        const char* cookies;
        std::vector<std::string> completedTail;  // appended after the caller's text
        std::vector<std::string> wire;           // before the defaults that were added
    };
    const Case cases[] = {
        // A lower-case "accept:" does not count, so both lines are set (and
        // the system's object keeps only the later one of a name).
        {"accept: text/html",
         "",
         {"Accept: */*", "Referer", "Accept-Language", "UA", "CT"},
         kHeaderSetTwiceGoesOutTwice ? std::vector<std::string>{"accept: text/html"}
                                     : std::vector<std::string>{}},
        // "Referer:" found inside another line: no default Referer.
        {"X-Note: Referer: none",
         "",
         {"Accept: */*", "Accept-Language", "UA", "CT"},
         {"X-Note: Referer: none"}},
        // The empty line sends nothing; the other lines keep their order.
        {"B: 2\r\n\r\nA: 1",
         "",
         {"Accept: */*", "Referer", "Accept-Language", "UA", "CT"},
         {"B: 2", "A: 1"}},
        // A line without a colon has no name and sends nothing.
        {"garbage\r\nA: 1",
         "",
         {"Accept: */*", "Referer", "Accept-Language", "UA", "CT"},
         {"A: 1"}},
        // The Cookie header comes before all others.
        {"", "x=9", {"Accept: */*", "Referer", "Accept-Language", "UA", "CT"}, {"Cookie: x=9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        RawServer server = OkServer();
        const std::string url = server.Url("/");
        const std::string referer = "Referer: " + url;
        // Expands the short names used in completedTail into full header lines. "Referer" needs
        // the per-case URL, so the expansion is done here.
        auto expand = [&](const std::string& line) -> std::string {
            if (line == "Referer")
                return referer;
            if (line == "Accept-Language")
                return "Accept-Language: zh-cn";
            if (line == "UA")
                return kUserAgent;
            if (line == "CT")
                return kContentType;
            return line;
        };
        Text headers = c.headers;
        Text cookies = c.cookies;
        FetchWithRequestObject(url, {.cookies = &cookies, .headers = &headers});

        // The headers out-parameter is expected to come back as the caller's text with each
        // default appended after CRLF. For an empty caller text the first default starts without
        // CRLF, as in the Cookie case.
        std::string completed = c.headers;
        std::vector<std::string> wire = c.wire;
        for (const auto& line : c.completedTail) {
            const std::string full = expand(line);
            completed += completed.empty() ? full : "\r\n" + full;
            // Each default is added to the wire list only once, even if a case already lists it
            // among the caller's lines.
            if (std::find(wire.begin(), wire.end(), full) == wire.end()) {
                wire.push_back(full);
            }
        }
        EXPECT_EQ(headers, completed);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_THAT(HeaderLinesOf(requests[0]), ElementsAreArray(wire));
    }
}

TEST(RequestObjectFetchTest, AddressesInCodePage936GoOutAsEscapedUtf8) {
    RawServer server = OkServer();
    // "/歌 曲.mp3?名=1#top" in GBK.
    FetchWithRequestObject(server.Url("/\xB8\xE8 \xC7\xFA.mp3?\xC3\xFB=1#top"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(test::RequestLineOf(server.Requests()[0]),
              "GET /%E6%AD%8C%20%E6%9B%B2.mp3?%E5%90%8D=1 HTTP/1.1");
}

TEST(RequestObjectFetchTest, PostBytesWinOverPostData) {
    RawServer server = OkServer();
    FetchWithRequestObject(server.Url(),
                           {.method = 1, .postData = "a=1", .postBytes = Bytes{'b', 0, 'c'}});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(test::BodyOf(server.Requests()[0]), std::string("b\0c", 3));

    RawServer textServer = OkServer();
    // Empty postBytes count as absent, so the body falls back to the postData text.
    FetchWithRequestObject(textServer.Url(),
                           {.method = 1, .postData = "a=1", .postBytes = Bytes{}});
    ASSERT_EQ(textServer.Requests().size(), 1u);
    EXPECT_EQ(test::BodyOf(textServer.Requests()[0]), "a=1");
}

TEST(RequestObjectFetchTest, ResponseCookiesAreNormalisedReturnedAndMerged) {
    struct Case {
        const char* responseHeaders;
        const char* cookiesBefore;
        const char* shownHeader;  // expected inside responseHeaders
        const char* returned;
        const char* cookiesAfter;
    };
    // Worked example for the second case: "x=9" plus a=1 and b=2 gives "x=9;a=1;b=2;". Attributes
    // such as path are dropped and each pair gets a trailing ";". Header names are shown as
    // "Set-Cookie" whatever their case. In the last case no cookie arrives, yet "a = 1" still
    // comes back as "a=1", with no ";" added.
    const Case cases[] = {
        {"set-cookie: SID=xyz; path=/\r\n", "", "Set-Cookie: SID=xyz; path=/", "SID=xyz",
         "SID=xyz;"},
        {"Set-Cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\n", "x=9", "Set-Cookie: b=2", "a=1;b=2",
         "x=9;a=1;b=2;"},
        {"Set-Cookie: n=v\r\n", "", "Set-Cookie: n=v", "n=v", "n=v;"},
        {"X-Other: 1\r\n", "a = 1", "X-Other: 1", "", "a=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.responseHeaders);
        RawServer server = OkServer(c.responseHeaders);
        Text cookies = c.cookiesBefore;
        // "stale" must be overwritten even when the reply sets no cookie, as the last case expects
        // "".
        Text returned = "stale";
        Text responseHeaders;
        FetchWithRequestObject(server.Url(), {.cookies = &cookies,
                                              .returnedCookies = &returned,
                                              .responseHeaders = &responseHeaders});
        EXPECT_THAT(responseHeaders, testing::HasSubstr(std::string(c.shownHeader) + "\r\n"));
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(cookies, c.cookiesAfter);
    }
}

// Header bytes come back through UTF-16 in code page 936, and no server byte
// can merge two header lines, put CR or LF into the cookie text, or set a
// cookie from a chunked body's trailer.
TEST(RequestObjectFetchTest, ServerHeaderBytesCannotInjectHeadersOrCookies) {
    [[maybe_unused]] const Text e =
        platform::Utf8ToGbk("\xC3\xA9");  // "é"; its UTF-8 form ends in 0xA9
    struct Case {
        const char* name;
        std::string reply;
        Text returned;
        Text cookiesAfter;
        const char* lineKept;  // a whole line of responseHeaders, or ""
    };
    // In the bare CR case, the returned text keeps the CR, but the merged cookies gain nothing,
    // staying "c=0;". In the trailer case, nothing is returned and the cookies stay exactly "c=0".
    const Case cases[] = {
#ifndef _WIN32
        // The system reads header bytes in a code page of its own (wine: 1252).
        {"UTF-8 value before CR LF",
         Reply("200 OK", "Set-Cookie: a=\xC3\xA9\r\nX-Next: 1\r\n", "ok"), "a=" + e,
         "c=0;a=" + e + ";", "X-Next: 1"},
#endif
        {"malformed UTF-8", Reply("200 OK", "Set-Cookie: m=\xFF\r\n", "ok"), "m=?", "c=0;m=?;", ""},
        {"bare CR in a cookie", Reply("200 OK", "Set-Cookie: b=1\rX-Evil: 1\r\n", "ok"),
         "b=1\rX-Evil:1", "c=0;", ""},
        {"cookie in a trailer",
         test::ChunkedReply("200 OK", "", {"ok"}, "Set-Cookie: t=1\r\nX-Trailer: 1\r\n"), "", "c=0",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server({{c.reply}});
        Text cookies = "c=0";
        Text returned;
        Text responseHeaders;
        FetchWithRequestObject(server.Url(), {.cookies = &cookies,
                                              .returnedCookies = &returned,
                                              .responseHeaders = &responseHeaders});
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(cookies, c.cookiesAfter);
        // Checked for every case: nothing from a chunked trailer may appear in responseHeaders.
        EXPECT_EQ(responseHeaders.find("t=1"), Text::npos);
        EXPECT_EQ(responseHeaders.find("X-Trailer"), Text::npos);
        // An empty lineKept means the case checks no particular line.
        if (*c.lineKept != '\0') {
            EXPECT_THAT(responseHeaders,
                        testing::HasSubstr("\r\n" + std::string(c.lineKept) + "\r\n"));
        }

        // The next request carries the merged text as one clean header line.
        RawServer next = OkServer();
        FetchWithRequestObject(next.Url(), {.cookies = &cookies});
        ASSERT_EQ(next.Requests().size(), 1u);
        // The merged text goes out as the whole value of one Cookie header, and no X-Evil header
        // appears beside it.
        EXPECT_EQ(test::HeaderValueOf(next.Requests()[0], "Cookie"), c.cookiesAfter);
        EXPECT_EQ(test::HeaderValueOf(next.Requests()[0], "X-Evil"), "");
    }
}

TEST(RequestObjectFetchTest, RedirectsAreFollowedUnlessSwitchedOff) {
    for (const bool noRedirect : {false, true}) {
        SCOPED_TRACE(noRedirect);
        // The first reply keeps the connection open, so a followed redirect is served the second
        // reply. When redirects are off, only one request arrives, and the 302 body and status are
        // what come back.
        RawServer server(
            {{Reply("302 Found", "Location: /next\r\n", "moved"), CannedReply::Then::KeepOpen},
             {Reply("200 OK", "X-Last: yes\r\n", "arrived")}});
        int status = 0;
        Text responseHeaders;
        const Bytes body = FetchWithRequestObject(
            server.Url("/start"),
            {.responseHeaders = &responseHeaders, .statusCode = &status, .noRedirect = noRedirect});
        EXPECT_EQ(status, noRedirect ? 302 : 200);
        EXPECT_EQ(AsString(body), noRedirect ? "moved" : "arrived");
        EXPECT_EQ(responseHeaders.find("X-Last: yes") != Text::npos, !noRedirect);
        EXPECT_EQ(server.Requests().size(), noRedirect ? 1u : 2u);
    }
}

TEST(RequestObjectFetchTest, ProxyGetsTheRequestAndTheProxyCredentials) {
#ifdef _WIN32
    GTEST_SKIP() << "wine's request object takes SetProxy but never uses the proxy";
#endif
    RawServer proxy = OkServer();
    const Text proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // The host name is written into the request line sent to the proxy. The fetch reaches the
    // proxy's address, not that host.
    const Bytes body =
        FetchWithRequestObject("http://music.localhost/list.htm",
                               {.proxy = proxyAddress, .proxyUser = "pu", .proxyPassword = "pp"});
    EXPECT_EQ(AsString(body), "ok");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_EQ(test::RequestLineOf(request), "GET http://music.localhost/list.htm HTTP/1.1");
    EXPECT_EQ(test::HeaderValueOf(request, "Proxy-Authorization"), "Basic cHU6cHA=");
    // The credentials go only to the proxy; no Authorization header is sent to the site.
    EXPECT_EQ(test::HeaderValueOf(request, "Authorization"), "");
}

TEST(RequestObjectFetchTest, FailedRequestsGiveAnEmptyBodyAndStatusZero) {
    RawServer silent({{"", CannedReply::Then::Stall}});
    // 100 bytes are announced, but only "partial" (7 bytes) is sent before the reply ends.
    RawServer cut({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"}});
    struct Case {
        const char* name;
        std::string url;
        int timeoutSeconds;
    };
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/", 5},
        {"silent", silent.Url(), 1},
        // A cut body is no body: a download must not pass for complete.
        {"cut body", cut.Url(), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sentinels: on failure, status and responseHeaders must be reset. The cookies must still
        // be normalised ("a = 1" to "a=1"), and the headers must still be completed with the
        // defaults.
        Text cookies = "a = 1";
        Text headers;
        Text responseHeaders = "stale";
        int status = -1;
        const auto started = std::chrono::steady_clock::now();
        const Bytes body = FetchWithRequestObject(c.url, {.cookies = &cookies,
                                                          .headers = &headers,
                                                          .responseHeaders = &responseHeaders,
                                                          .statusCode = &status,
                                                          .timeoutSeconds = c.timeoutSeconds});
        // The longest time-out here is 5 seconds, so 8 seconds bounds each case even when the
        // fetch waits its full limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(status, 0);
        EXPECT_EQ(responseHeaders, "");
        EXPECT_EQ(cookies, "a=1");
        EXPECT_THAT(headers, testing::StartsWith("Accept: */*\r\nReferer: "));
    }
    silent.Release();
}

TEST(RequestObjectFetchTest, NotFoundIsStillAResponse) {
    RawServer server({{Reply("404 Not Found", "", "missing")}});
    int status = 0;
    // A 404 is still a response: its body and status come back as they are.
    EXPECT_EQ(AsString(FetchWithRequestObject(server.Url(), {.statusCode = &status})), "missing");
    EXPECT_EQ(status, 404);
}

// Records member calls; what the wire cannot show (COM balance, order of
// calls, object lifetime, creation failure).
class RecordingObject : public platform::RequestObject {
  public:
    explicit RecordingObject(std::vector<std::string>& calls) : calls_(calls) {}
    ~RecordingObject() override { Record("destroyed, COM count " + Count()); }

    bool SetTimeouts(long a, long b, long c, long d) override {
        return Record("SetTimeouts " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c) + " " + std::to_string(d));
    }
    bool SetProxy(int setting, const std::string& server) override {
        return Record("SetProxy " + std::to_string(setting) + " " + server);
    }
    bool Open(const std::string& method, const std::string& url, bool async) override {
        return Record("Open " + method + " " + url + (async ? " async" : " sync"));
    }
    bool SetCredentials(const std::string& u, const std::string& p, int flags) override {
        return Record("SetCredentials " + u + " " + p + " " + std::to_string(flags));
    }
    bool SetOption(int index, long value) override {
        return Record("Option " + std::to_string(index) + " " + std::to_string(value));
    }
    bool SetRequestHeader(const std::string& name, const std::string& value) override {
        return Record("Header " + name + "|" + value);
    }
    bool Send(const std::vector<std::uint8_t>& body) override {
        return Record("Send bytes " + std::string(body.begin(), body.end()));
    }
    bool Send(const std::string& body) override {
        return Record("Send text " + body + ", COM count " + Count());
    }
    std::vector<std::uint8_t> ResponseBody() override {
        Record("ResponseBody");
        return {'b'};
    }
    std::u16string GetAllResponseHeaders() override {
        Record("GetAllResponseHeaders");
        return u"Set-Cookie: k=v\r\n";
    }
    long Status() override {
        Record("Status");
        return 201;
    }
    bool SetStallLimit(long bytes, long seconds) override {
        return Record("SetStallLimit " + std::to_string(bytes) + " " + std::to_string(seconds));
    }
    platform::TransferError LastError() override {
        Record("LastError");
        return platform::TransferError::None;
    }

  private:
    bool Record(const std::string& call) {
        calls_.push_back(call);
        return true;
    }
    // The count is read when the call happens, so the Send and destruction lines show whether COM
    // was initialised at that moment.
    static std::string Count() { return std::to_string(platform::ComInitCount()); }
    std::vector<std::string>& calls_;
};

class RecordedFetchTest : public testing::Test {
  protected:
    std::vector<std::string> calls_;
    // The factory logs the requested name, then hands out a RecordingObject writing into the same
    // calls_ vector. Creation and member calls therefore share one ordered log while the fixture
    // lives.
    const melvara::doubles::RequestObjectsMadeBy recording_{[this](std::string_view name) {
        calls_.push_back("create " + std::string(name));
        return std::make_unique<RecordingObject>(calls_);
    }};
};

TEST_F(RecordedFetchTest, MembersAreCalledInOrderInsideOneComInitialisation) {
    Text headers = "X: 1";
    Text cookies = "c=1";
    const Bytes body = FetchWithRequestObject("http://h.localhost/", {.method = 1,
                                                                      .postData = "d",
                                                                      .cookies = &cookies,
                                                                      .headers = &headers,
                                                                      .noRedirect = true,
                                                                      .proxy = "px:8080",
                                                                      .timeoutSeconds = 20,
                                                                      .proxyUser = "pu",
                                                                      .proxyPassword = "pp"});
    EXPECT_EQ(body, Bytes{'b'});
    // The Cookie header precedes the caller's header and the defaults. Send and destruction both
    // happen at COM count 1, and the count is back to 0 after the call. The k=v cookie from the
    // logged headers is merged as "c=1;k=v;".
    EXPECT_THAT(calls_,
                ElementsAre("create WinHttp.WinHttpRequest.5.1",
                            "SetTimeouts 20000 20000 20000 20000", "SetProxy 2 px:8080",
                            "Open POST http://h.localhost/ sync", "SetCredentials pu pp 1",
                            "Option 6 0", "Header Cookie|c=1", "Header X|1", "Header Accept|*/*",
                            "Header Referer|http://h.localhost/", "Header Accept-Language|zh-cn",
                            "Header User-Agent|Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
                            "Header Content-Type|application/x-www-form-urlencoded",
                            "Send text d, COM count 1", "ResponseBody", "GetAllResponseHeaders",
                            "Status", "destroyed, COM count 1"));
    EXPECT_EQ(platform::ComInitCount(), 0);
    EXPECT_EQ(cookies, "c=1;k=v;");
}

TEST_F(RecordedFetchTest, TimeoutsFollowTheirRules) {
    struct Case {
        std::optional<int> seconds;
        const char* call;  // nullptr: SetTimeouts is not called
    };
    // The missing value, zero and negatives other than -1 give 15000 ms, and -1 skips SetTimeouts
    // altogether. 20 seconds becomes 20000 ms. 3000000 seconds would be 3,000,000,000 ms, past
    // 2,147,483,647, so that limit is used instead.
    const Case cases[] = {{std::nullopt, "SetTimeouts 15000 15000 15000 15000"},
                          {0, "SetTimeouts 15000 15000 15000 15000"},
                          {-5, "SetTimeouts 15000 15000 15000 15000"},
                          {20, "SetTimeouts 20000 20000 20000 20000"},
                          {3000000, "SetTimeouts 2147483647 2147483647 2147483647 2147483647"},
                          {-1, nullptr}};
    for (const Case& c : cases) {
        calls_.clear();
        FetchWithRequestObject("http://h.localhost/", {.timeoutSeconds = c.seconds});
        // The first log entry is always the creation, so the second shows either SetTimeouts or,
        // when it is skipped, Open.
        ASSERT_GE(calls_.size(), 2u);
        if (c.call != nullptr) {
            EXPECT_EQ(calls_[1], c.call);
        } else {
            EXPECT_THAT(calls_[1], testing::StartsWith("Open "));
        }
    }
}

// Only the third call has both a proxy and a user, so only it sets credentials. Its missing
// password leaves two spaces in the log line, and its flag 0 is passed through.
TEST_F(RecordedFetchTest, CredentialsNeedAProxyAndAUser) {
    FetchWithRequestObject("http://h.localhost/", {.proxyUser = "pu", .proxyPassword = "pp"});
    FetchWithRequestObject("http://h.localhost/", {.proxy = "px", .proxyPassword = "pp"});
    FetchWithRequestObject("http://h.localhost/",
                           {.proxy = "px", .proxyUser = "pu", .credentialsFlag = 0});
    const auto credentials = std::count_if(calls_.begin(), calls_.end(), [](const std::string& c) {
        return c.rfind("SetCredentials", 0) == 0;
    });
    EXPECT_EQ(credentials, 1);
    EXPECT_THAT(calls_, testing::Contains("SetCredentials pu  0"));
}

// When a request object is supplied, the factory is never asked and the fetch does not destroy the
// object. COM initialisation is still balanced.
TEST_F(RecordedFetchTest, AGivenObjectIsUsedAndKeptAlive) {
    std::vector<std::string> own;
    RecordingObject object(own);
    FetchWithRequestObject("http://h.localhost/", {.requestObject = &object});
    EXPECT_TRUE(calls_.empty());  // nothing created
    EXPECT_THAT(own, testing::Contains("Status"));
    EXPECT_THAT(own, testing::Not(testing::Contains(testing::StartsWith("destroyed"))));
    EXPECT_EQ(platform::ComInitCount(), 0);
}

TEST(RequestObjectFetchCreationTest, CreationFailureReturnsEmptyAndWritesNothing) {
    // A factory returning nullptr makes creation fail. Unlike the failed network requests, every
    // out-parameter keeps its sentinel, and the cookies keep their spaces.
    const melvara::doubles::RequestObjectsMadeBy failing{[](std::string_view) { return nullptr; }};
    Text headers = "X: 1";
    Text cookies = "a = 1";
    Text returned = "r";
    Text responseHeaders = "h";
    int status = 7;
    const Bytes body =
        FetchWithRequestObject("http://h.localhost/", {.cookies = &cookies,
                                                       .returnedCookies = &returned,
                                                       .headers = &headers,
                                                       .responseHeaders = &responseHeaders,
                                                       .statusCode = &status});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers, "X: 1");
    EXPECT_EQ(cookies, "a = 1");
    EXPECT_EQ(returned, "r");
    EXPECT_EQ(responseHeaders, "h");
    EXPECT_EQ(status, 7);
    EXPECT_EQ(platform::ComInitCount(), 0);
}

}  // namespace
}  // namespace melvara::http
