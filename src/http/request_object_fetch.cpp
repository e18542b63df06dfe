/*
 * Runs one request through a request object, made here or taken from the options. Timeouts, stall
 * limit and proxy are set before Open; credentials and the redirect option after it; then headers
 * and cookies; then Send. The caller's header text is completed and written back before sending.
 * After Send, the response headers are converted from UTF-16 to code page 936, and their
 * Set-Cookie lines are gathered and merged into the cookie text that was sent. Each output is
 * written only when its pointer is given, and the body is returned whatever the status.
 */
#include "http/request_object_fetch.h"

#include <memory>
#include <string_view>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/request_settings.h"
#include "http/transfer_error.h"
#include "platform/com/com.h"
#include "platform/text/codepage.h"
#include "text/text_ops.h"
#include "text/text_utils.h"

namespace melvara::http {

void CompleteRequestHeaders(Text& headers, const Text& url) {
    if (headers.empty()) {
        headers = "Accept: */*";
    } else if (!text::Contains(headers, "Accept:")) {
        headers += "\r\nAccept: */*";
    }
    if (!text::Contains(headers, "Referer:")) {
        headers += "\r\nReferer: " + url;
    }
    if (!text::Contains(headers, "Accept-Language:")) {
        headers += "\r\nAccept-Language: zh-cn";
    }
    if (!text::Contains(headers, "User-Agent:")) {
        headers += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    }
    if (!text::Contains(headers, "Content-Type:")) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
}

namespace {

constexpr int kHighestMethod = 2;  // HEAD
constexpr int kDefaultTimeoutMs = 15000;

Text CookiesSetBy(const Text& responseHeaders) {
    ReturnedCookies returned;
    for (const std::string_view line : SplitHeaderLines(responseHeaders)) {
        returned.Add(line);
    }
    return returned.Joined();
}

Bytes Fetch(const Text& url, const RequestObjectFetchOptions& options) {
    const platform::ComScope com;
    const char* const method = MethodName(options.method.value_or(0), kHighestMethod);

    std::unique_ptr<platform::RequestObject> created;
    platform::RequestObject* object = options.requestObject;
    if (object == nullptr) {
        created = platform::CreateRequestObject(platform::kRequestObjectName);
        object = created.get();
        if (object == nullptr) {
            if (options.error != nullptr) {
                *options.error = FetchError::Other;
            }
            return {};
        }
    }

    const int timeoutSeconds = options.timeoutSeconds.value_or(0);
    // 0 stands for the 15 s default, and -1 leaves the object's own timeouts untouched; all four
    // phases get the same limit.
    if (timeoutSeconds != -1) {
        const long t = TimeoutMilliseconds(timeoutSeconds, kDefaultTimeoutMs);
        object->SetTimeouts(t, t, t, t);
    }
    if (options.stallLimit) {
        object->SetStallLimit(options.stallLimit->bytes, options.stallLimit->seconds);
    }
    const Text proxy = options.proxy.value_or(Text());
    if (!proxy.empty()) {
        object->SetProxy(platform::kProxySettingProxy, proxy);
    }
    object->Open(method, url, false);
    const Text proxyUser = options.proxyUser.value_or(Text());
    // Credentials are set only when a proxy is used and a proxy user is given.
    if (!proxy.empty() && !proxyUser.empty()) {
        object->SetCredentials(proxyUser, options.proxyPassword.value_or(Text()),
                               options.credentialsFlag.value_or(platform::kCredentialsForProxy));
    }
    if (options.noRedirect.value_or(false)) {
        object->SetOption(platform::kOptionEnableRedirects, 0);
    }
    // Certificate errors are not ignored: a swapped playlist or song must not pass.

    Text headers = options.headers != nullptr ? *options.headers : Text();
    // Written back before Send, so the caller sees the completed headers even when the request
    // fails.
    CompleteRequestHeaders(headers, url);
    if (options.headers != nullptr) {
        *options.headers = headers;
    }

    Text cookies = options.cookies != nullptr ? *options.cookies : Text();
    if (!cookies.empty()) {
        object->SetRequestHeader("Cookie", cookies);
    }
    if (!text::Contains(headers, "\r\n")) {
        object->SetRequestHeader(HeaderName(headers), HeaderValue(headers));
    } else {
        for (const Text& line : text::Split(headers, "\r\n")) {
            if (!line.empty()) {
                object->SetRequestHeader(HeaderName(line), HeaderValue(line));
            }
        }
    }

    // Non-empty postBytes win; otherwise postData is sent, or "" when it is left out.
    const bool sent = options.postBytes.has_value() && !options.postBytes->empty()
                          ? object->Send(*options.postBytes)
                          : object->Send(options.postData.value_or(Text()));
    if (options.error != nullptr) {
        *options.error = sent ? FetchError::None : FetchErrorOf(object->LastError());
    }

    Bytes body = object->ResponseBody();
    // The object hands texts over as UTF-16; the program's texts are code page 936.
    Text responseHeaders =
        NormaliseSetCookie(platform::Utf16ToGbk(object->GetAllResponseHeaders()));
    const long status = object->Status();
    // Checked only after a successful Send, so an error already set from a failed Send is never
    // replaced by BadStatus.
    if (sent && options.error != nullptr && (status < 200 || status > 299)) {
        *options.error = FetchError::BadStatus;
    }
    // The headers were normalised first, so Add's "Set-Cookie" match sees only one spelling.
    Text returnedCookies = CookiesSetBy(responseHeaders);
    // MergeCookies also rewrites returnedCookies without spaces, so "a=1; b=2" reaches the caller
    // as "a=1;b=2".
    MergeCookies(cookies, returnedCookies);

    if (options.responseHeaders != nullptr) {
        *options.responseHeaders = responseHeaders;
    }
    if (options.statusCode != nullptr) {
        *options.statusCode = static_cast<int>(status);
    }
    if (options.returnedCookies != nullptr) {
        *options.returnedCookies = returnedCookies;
    }
    if (options.cookies != nullptr) {
        *options.cookies = cookies;
    }
    created.reset();  // before COM goes
    return body;
}

}  // namespace

Bytes FetchWithRequestObject(const Text& url, const RequestObjectFetchOptions& options) {
    return FailingOnOutOfMemory<Bytes>(options.error, [&] { return Fetch(url, options); });
}

}  // namespace melvara::http
