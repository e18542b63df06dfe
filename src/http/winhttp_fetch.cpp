/*
 * Fetches one page through WinHttp and returns its decoded text, with optional results written
 * through pointers in the options. Fetch cracks the address and opens session, connection and
 * request handles in turn. It then applies timeouts, stall limits, credentials, cookie and
 * redirect options and the completed headers, sends the request, reads the body in a loop and
 * reads the raw head. Every setup step that fails leaves through fail, which records the reason
 * and a numbered message and closes the handles. Returned cookies are merged into the caller's
 * cookie text when one was passed, and FetchWithWinHttp turns running out of memory into
 * WriteFailed.
 */
#include "http/winhttp_fetch.h"

#include <string>
#include <string_view>
#include <utility>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/page_decoding.h"
#include "http/request_settings.h"
#include "http/transfer_error.h"
#include "http/wide_text.h"
#include "platform/net/winhttp_api.h"
#include "platform/net/winhttp_body_limits.h"
#include "platform/process/message_pump.h"
#include "regex/regex_object.h"
#include "text/text_ops.h"
#include "text/text_utils.h"
#include "text/unicode.h"

namespace melvara::http {

namespace {

// The WinHttp names: the system's on Windows (its constants are macros), the
// stand-in's elsewhere.
using namespace platform;  // NOLINT(google-build-using-namespace)
using WinHttpString = std::basic_string<WinHttpChar>;

// The messages in code page 936; the comment beside each gives its text.
constexpr std::string_view kMessages[] = {
    "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!",  // 当前系统不支持WinHttp服务!
    "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!",      // 解析URL地址失败!
    "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!",  // 创建WinHttp会话失败!
    "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!",  // 创建WinHttp连接失败!
    "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!",  // 创建WinHttp请求失败!
    "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!",  // 设置超时时间失败!
    "",
    "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!",  // 设置代理凭证失败!
    "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
    "Cookies\xCA\xA7\xB0\xDC!",  // 禁止自动设置Cookies失败!
    "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!",  // 重定向设置失败!
    "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!",  // 设置协议头失败!
    "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!",          // 发送请求失败!
    "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!",          // 服务器未响应!
    "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!",          // 读取数据失败!
};

// Wide text as the WinHttp functions take it: code units, zero-terminated by c_str().
WinHttpString Units(const WideText& wide) {
    const std::u16string units = text::UnpackUtf16Le(wide);
    WinHttpString out(units.begin(), units.end());
    if (!out.empty() && out.back() == 0) {
        out.pop_back();  // c_str() supplies it, also for the empty text
    }
    return out;
}

// Takes exactly count units, so it works on the unterminated slices that WinHttpCrackUrl points
// into.
WideText AsWide(const WinHttpChar* units, std::size_t count) {
    return text::PackUtf16Le(std::u16string(units, units + count));
}

// Converts GBK text into the zero-terminated units WinHttp takes; used for the host, method,
// proxy, credentials and headers.
WinHttpString Wide(const Text& text) {
    return Units(AnsiToUtf16(text));
}

// Request, connection and session, closed in that order on every way out.
struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() { Close(); }

    // Each handle is nulled after it is closed, so the destructor that runs after an explicit
    // Close closes nothing a second time.
    void Close() {
        // Request first, then connection, then session: each child handle goes before the handle
        // it was opened from.
        for (HINTERNET* handle : {&request, &connection, &session}) {
            if (*handle != nullptr) {
                WinHttpCloseHandle(*handle);
                *handle = nullptr;
            }
        }
    }
};

constexpr int kHighestMethod = 3;  // PUT
// Used when the caller gives no timeout or one under a second; TimeoutMilliseconds applies it.
constexpr int kDefaultTimeoutMs = 30000;

Text CompleteHeaders(const Text& headers, const Text& cookies) {
    struct Default {
        std::string_view key;
        bool caseInsensitive;
        std::string_view line;
    };
    // The key is what must be absent for the line to be added, and caseInsensitive says how that
    // key is matched. Content-Type alone is matched case-sensitively and without a trailing space.
    static constexpr Default kDefaults[] = {
        {"User-Agent: ", true,
         "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
        {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
        {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
        {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
        {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
        {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
    };
    // The caller's text gets a closing CRLF so that each appended default starts on its own line;
    // empty text stays empty instead of becoming a lone CRLF.
    Text h = headers.empty() ? Text() : headers + "\r\n";
    for (const Default& d : kDefaults) {
        if (!text::Contains(h, d.key, d.caseInsensitive)) {
            h += d.line;
        }
    }
    // The caller's cookies are sent only if the headers hold no Cookie line of their own.
    if (!cookies.empty() && !text::Contains(h, "Cookie: ", true)) {
        h += "Cookie: " + cookies + "\r\n";
    }
    return h;
}

// The status code of a raw head's status line ("HTTP/1.1 200 OK"); 0 without one.
int StatusCodeOf(std::string_view head) {
    // Twelve bytes is the shortest head with a full code, as in "HTTP/1.1 200": the three digits
    // sit at offsets 9 to 11.
    if (head.size() < 12 || head.substr(0, 5) != "HTTP/") {
        return 0;
    }
    const std::string_view digits = head.substr(9, 3);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    // Example: "HTTP/1.1 404 Not Found" gives the digits "404", and 4*100 + 0*10 + 4 = 404.
    return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

// The address as it is cracked: without its fragment, which is never sent
// (crackers differ: one counts it to the query, one even to the host), and
// with "/" for an empty path, so that a query right after the authority stays
// a query ("http://h?id=5"). '#', '?' and '/' never occur inside a GBK character.
Text CrackableUrl(const Text& url) {
    Text crackable = url.substr(0, url.find('#'));
    const std::size_t scheme = crackable.find("://");
    if (scheme != Text::npos) {
        // The search starts just after "://", so the scheme's own slashes are not taken for the
        // path.
        const std::size_t authorityEnd = crackable.find_first_of("/?", scheme + 3);
        // Only a '?' that ends the authority gets a '/' before it; an address with a path, or with
        // neither path nor query, is left alone.
        if (authorityEnd != Text::npos && crackable[authorityEnd] == '?') {
            crackable.insert(authorityEnd, 1, '/');
        }
    }
    return crackable;
}

bool SetOption(HINTERNET request, WinHttpDword option, WinHttpDword value) {
    // Passes the address and size of a local copy, because WinHttpSetOption takes option values by
    // pointer; returns whether the call succeeded.
    return WinHttpSetOption(request, option, &value, sizeof value);
}

}  // namespace

Text WinHttpFetchMessage(int number) {
    // Numbers outside 700 to 713 give empty text; inside that range, the number less 700 indexes
    // kMessages, so 713 picks its fourteenth entry.
    if (number < 700 || number > 713) {
        return {};
    }
    return Text(kMessages[number - 700]);
}

namespace {

Text Fetch(const Text& url, const WinHttpFetchOptions& options) {
    regex::RegexObject regex;  // destroyed last, after the handles
    Handles handles;
    // Writes the reason only when the caller asked for one.
    const auto report = [&](FetchError error) {
        if (options.error != nullptr) {
            *options.error = error;
        }
    };
    // Leaving by a failure: the message, then handles closed and messages pumped.
    const auto fail = [&](int number, FetchError why = FetchError::Other) {
        report(why);
        if (options.statusText != nullptr) {
            *options.statusText = WinHttpFetchMessage(number);
        }
        handles.Close();
        platform::ProcessPendingMessages();
        // Empty Text is the failure result, so callers tell a failure from an empty page by the
        // error or statusText they passed.
        return Text();
    };

    // Message 700 is reported when the platform check fails, before any handle exists.
    if (!WinHttpCheckPlatform()) {
        return fail(700);
    }

    // Cracked from the fragment-free form; wideUrl must outlive parts, whose pointers point into
    // it.
    const WinHttpString wideUrl = Wide(CrackableUrl(url));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A nonzero length with a null pointer asks WinHttpCrackUrl to point each field into wideUrl
    // and set its length, instead of copying the component.
    parts.dwSchemeLength = ~WinHttpDword{0};
    parts.dwHostNameLength = ~WinHttpDword{0};
    parts.dwUrlPathLength = ~WinHttpDword{0};
    parts.dwExtraInfoLength = ~WinHttpDword{0};
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) {
        return fail(701);
    }
    // The host slice has no terminator of its own, so it is copied by its length, converted back
    // to GBK and widened again for WinHttpConnect.
    const Text host = Utf16ToAnsi(AsWide(parts.lpszHostName, parts.dwHostNameLength));
    // Any other scheme, plain http included, opens the request without WINHTTP_FLAG_SECURE.
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // An empty path becomes "/"; the query still follows it, or "http://h?id=5"
    // would ask for a different resource than the address names.
    WinHttpString objectName(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (objectName.empty()) {
        objectName.push_back(static_cast<WinHttpChar>('/'));
    }
    // ExtraInfo holds the query; the fragment was cut before cracking, so it never reaches the
    // request.
    objectName.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    const Text proxy = options.proxy.value_or(Text());
    const WinHttpDword accessType =
        proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    // The proxy serves this one request of one scheme, so it is named alone:
    // wine's WinHttp takes "http=host:port" for a host name and never reaches it.
    const WinHttpString proxyName = proxy.empty() ? WinHttpString() : Wide(proxy);
    // No agent string is given here; the User-Agent line comes from CompleteHeaders instead.
    handles.session = WinHttpOpen(nullptr, accessType, proxyName.c_str(), nullptr, 0);
    if (handles.session == nullptr) {
        return fail(702);
    }
    // parts.nPort is the cracked port, which is the scheme's default when the address names none.
    handles.connection = WinHttpConnect(handles.session, Wide(host).c_str(), parts.nPort, 0);
    if (handles.connection == nullptr) {
        return fail(703);
    }
    // A method that is not given counts as 0, which is GET; any number outside 0 to 3 also falls
    // back to GET.
    handles.request = WinHttpOpenRequest(
        handles.connection, Wide(MethodName(options.method.value_or(0), kHighestMethod)).c_str(),
        objectName.c_str(), nullptr, nullptr, nullptr, secure ? WINHTTP_FLAG_SECURE : 0);
    if (handles.request == nullptr) {
        return fail(704);
    }
    // A timeout that is not given counts as 0 seconds, which becomes the 30-second default; the
    // one value serves resolve, connect, send and receive.
    const int t = TimeoutMilliseconds(options.timeoutSeconds.value_or(0), kDefaultTimeoutMs);
    if (!WinHttpSetTimeouts(handles.request, t, t, t, t)) {
        return fail(705);
    }
    // bodyLimits stays tied to handles.request and is consulted around every wait and read in the
    // body loop; if it cannot be applied, message 705 is reported as well.
    WinHttpBodyLimits bodyLimits(handles.request, options.stallLimit.value_or(StallLimit{}));
    if (!bodyLimits.Apply()) {
        return fail(705);
    }
    const Text user = options.user.value_or(Text());
    const Text password = options.password.value_or(Text());
    // Basic credentials are set only when both user and password are non-empty; either one alone
    // is ignored.
    if (!user.empty() && !password.empty() &&
        !WinHttpSetCredentials(handles.request, WINHTTP_AUTH_TARGET_SERVER,
                               WINHTTP_AUTH_SCHEME_BASIC, Wide(user).c_str(),
                               Wide(password).c_str(), nullptr)) {
        return fail(707);
    }
    const Text proxyUser = options.proxyUser.value_or(Text());
    const Text proxyPassword = options.proxyPassword.value_or(Text());
    // The proxy pair follows the same rule and shares message 707.
    if (!proxyUser.empty() && !proxyPassword.empty() &&
        !WinHttpSetCredentials(handles.request, WINHTTP_AUTH_TARGET_PROXY,
                               WINHTTP_AUTH_SCHEME_BASIC, Wide(proxyUser).c_str(),
                               Wide(proxyPassword).c_str(), nullptr)) {
        return fail(707);
    }
    const bool cookiesGiven = options.cookies != nullptr;
    // Without the caller's cookie text, WinHttp's automatic cookie handling is switched off, so
    // cookies travel only in the headers built here.
    const bool cookiePolicySet =
        cookiesGiven
            ? SetOption(handles.request, WINHTTP_OPTION_ENABLE_FEATURE,
                        WINHTTP_ENABLE_SSL_REVOCATION)
            : SetOption(handles.request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);
    if (!cookiePolicySet) {
        return fail(708);
    }
    // Unless noRedirect is set, WinHttp's own redirect handling stays on; with it set, a 3xx head
    // and its Location reach the caller.
    if (options.noRedirect.value_or(false) &&
        !SetOption(handles.request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
        return fail(709);
    }

    const WinHttpString headerText = Wide(CompleteHeaders(
        options.headers.value_or(Text()), cookiesGiven ? *options.cookies : Text()));
    // ADD together with REPLACE adds each header line, or replaces a header the request already
    // holds, and the length in units is passed explicitly.
    if (!WinHttpAddRequestHeaders(handles.request, headerText.c_str(),
                                  static_cast<WinHttpDword>(headerText.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return fail(710);
    }
    Text postData = options.postData.value_or(Text());  // the system takes the body unconst
    const auto bodyLength = static_cast<WinHttpDword>(postData.size());
    // An empty body sends a null pointer and a length of zero; the same length is also the total
    // length, so the whole body goes with the send.
    if (!WinHttpSendRequest(handles.request, nullptr, 0,
                            postData.empty() ? nullptr : postData.data(), bodyLength, bodyLength,
                            0)) {
        // From here on, the reason comes from WinHttp's last error, so a refused connection or
        // certificate is reported as such instead of Other.
        return fail(711, FetchErrorOfWinHttp(WinHttpLastError()));
    }
    if (!WinHttpReceiveResponse(handles.request, nullptr)) {
        return fail(712, FetchErrorOfWinHttp(WinHttpLastError()));
    }

    Bytes body;
    FetchError bodyError = FetchError::None;
    // Each round asks how much data is available and then reads exactly that much; the loop ends
    // once nothing is available and bodyLimits says the body ended.
    for (;;) {
        // A wait that fails is a read that fails: the system reports a broken
        // or stalled body there, and ending quietly would pass off a cut page
        // as a whole one.
        WinHttpDword available = 0;
        bool ok = bodyLimits.BeforeWait() && WinHttpQueryDataAvailable(handles.request, &available);
        // Zero available bytes ends the loop only when bodyLimits agrees the body has ended;
        // otherwise the round counts as a failed read below.
        if (ok && available < 1 && bodyLimits.Ended()) {
            break;
        }
        ok = ok && available >= 1;
        if (ok) {
            // Read straight into the body's tail.
            const std::size_t before = body.size();
            // Growing the buffer before the read lets WinHttpReadData write straight into body;
            // the resize after it trims to the bytes that arrived, or back to the old size on
            // failure.
            body.resize(before + available);
            WinHttpDword read = 0;
            ok = WinHttpReadData(handles.request, body.data() + before, available, &read);
            body.resize(before + (ok ? read : 0));
            // Took sees every count, so the body limits can turn a read into a failure.
            ok = ok && bodyLimits.Took(read);
        }
        if (!ok) {
            bodyError = FetchErrorOfWinHttp(WinHttpLastError());
            // A stalled or oversized page is no page; a body cut short is kept.
            if (bodyError != FetchError::Incomplete) {
                return fail(713, bodyError);
            }
            // A cut body keeps what was read and message 713, then goes on to read the head; the
            // Incomplete reason reported later outranks the status.
            if (options.statusText != nullptr) {
                *options.statusText = WinHttpFetchMessage(713);
            }
            break;
        }
    }

    // This first call, with no buffer, only learns the size of the raw head; its failure is
    // expected and ignored.
    WinHttpDword size = 0;
    WinHttpDword index = 0;
    WinHttpQueryHeaders(handles.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size,
                        &index);
    WideText raw(size, 0);
    // index starts again at 0, so the second call reads the first occurrence.
    index = 0;
    if (!WinHttpQueryHeaders(handles.request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, raw.data(),
                             &size, &index)) {
        // Without a head there is no status or cookie to report, so the fetch fails with Other and
        // sets no message.
        report(FetchError::Other);
        handles.Close();
        platform::ProcessPendingMessages();
        return {};
    }

    Text responseHeaders = Utf16ToAnsi(raw);
    const int status = StatusCodeOf(responseHeaders);
    // A body error comes first, then any status outside 200 to 299 gives BadStatus. Example: a
    // whole 404 page is still returned but reported as BadStatus, and a head without a status line
    // gives 0 and so BadStatus too.
    report(bodyError != FetchError::None  ? bodyError
           : status < 200 || status > 299 ? FetchError::BadStatus
                                          : FetchError::None);
    if (options.statusText != nullptr) {
        // Find counts from 1: in "HTTP/1.1 200 OK\r\n" the CRLF is found at 16, and substr(9, 6)
        // gives "200 OK". A missing CRLF gives empty text, and either way this replaces a message
        // 713 set for a cut body.
        const int lineEnd = text::Find(responseHeaders, "\r\n", 10);
        *options.statusText =
            lineEnd < 0 ? Text()
                        : responseHeaders.substr(9, static_cast<std::size_t>(lineEnd - 10));
    }
    // Set-Cookie lines are normalised before both the cookie collection and the headers handed
    // back.
    responseHeaders = NormaliseSetCookie(responseHeaders);

    ReturnedCookies returned;
    for (const std::string_view line : SplitHeaderLines(responseHeaders)) {
        returned.Add(line);
        // A Location line's value starts at offset 10, right after "Location: "; when there are
        // several, the last one is kept.
        if (options.location != nullptr && line.size() >= 10 &&
            text::Find(line.substr(0, 10), "Location: ", 1, true) == 1) {
            *options.location = Text(line.substr(10));
        }
        platform::ProcessPendingMessages();
    }
    Text returnedCookies = returned.Joined();
    // Returned cookies are merged into the caller's cookie text only when it was passed; otherwise
    // they are only reported.
    if (cookiesGiven) {
        MergeCookies(*options.cookies, returnedCookies);
    }
    if (options.responseHeaders != nullptr) {
        *options.responseHeaders = responseHeaders;
    }
    if (options.returnedCookies != nullptr) {
        *options.returnedCookies = returnedCookies;
    }
    // Decoded from the raw bytes before they are moved out to responseBytes, which leaves body
    // empty.
    Text result = DecodePageText(body, regex);
    if (options.responseBytes != nullptr) {
        *options.responseBytes = std::move(body);
    }
    handles.Close();
    platform::ProcessPendingMessages();
    return result;
}

}  // namespace

Text FetchWithWinHttp(const Text& url, const WinHttpFetchOptions& options) {
    // Running out of memory anywhere in Fetch becomes WriteFailed and empty text; statusText keeps
    // whatever it held at that moment.
    return FailingOnOutOfMemory<Text>(options.error, [&] { return Fetch(url, options); });
}

}  // namespace melvara::http
