/*
 * Provides WinHttp-style calls on top of libcurl through a process-wide table of handles, each
 * holding a Session, a Connection or a Request. A session keeps a proxy list and time-outs. A
 * connection copies its session and adds a host and port. A request builds its address, proxy and
 * time-outs from that connection when it is opened. WinHttpSendRequest runs the exchange through
 * PerformTransfer and stores the TransferResult, and the receive, query and read calls then only
 * serve from that stored result. Calls must follow the order open, connect, open request, set
 * options and headers, send, receive, then read. Every failure sets a per-thread code that
 * WinHttpLastError returns.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/net/curl_global.h"
#include "platform/net/curl_handles.h"
#include "platform/net/transfer.h"
#include "platform/net/winhttp.h"
#include "platform/text/ascii_case.h"
#include "platform/text/codepage.h"

namespace melvara::platform {

namespace {

// Per thread, so one thread's failure never shows in another. No successful call resets it, so it
// means something only right after a call returned false or null.
thread_local WinHttpDword lastError = 0;

// Returns false so callers can write `return ok || Fail(code)`, which sets the code only when ok
// is false.
bool Fail(WinHttpDword error) {
    lastError = error;
    return false;
}

// The same as Fail, for calls that return a handle.
HINTERNET FailHandle(WinHttpDword error) {
    lastError = error;
    return nullptr;
}

// A null pointer becomes an empty view, so optional text may be null; any other pointer must point
// to null-terminated text.
std::u16string_view WideView(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Measures first with a null output, then converts into a string of exactly that size; a
// conversion that reports zero or less gives an empty string.
std::string ToUtf8(std::u16string_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int units = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(kCodePageUtf8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        WideCharToMultiByte(kCodePageUtf8, 0, wide.data(), units, out.data(), size, nullptr,
                            nullptr);
    }
    return out;
}

// Strips only spaces and tabs, the blanks allowed around a header name and value; CR and LF are
// left for the callers to reject.
std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Connections take it by value, so changes to a session after WinHttpConnect do not reach
// connections or requests already made from it.
struct Session {
    std::string proxyList;  // empty: direct
    TransferTimeouts timeouts;
};

// Takes a copy of its session, so closing the session leaves the connection usable.
struct Connection {
    Session session;
    std::string host;  // UTF-8
    INTERNET_PORT port = 0;
};

// `name` is trimmed and matched without case when adding or replacing; `line` is what goes on the
// wire.
struct HeaderLine {
    std::string name;
    std::string line;  // exactly as given
};

// Stays reusable: each send rebuilds the outgoing transfer from `transfer` and `headers`, and
// resets the reading state.
struct Request {
    // Method, address, proxy, credentials, time-outs and policies; the header
    // lines and the body are added when the request is sent.
    TransferRequest transfer;
    bool secure = false;
    std::vector<HeaderLine> headers;

    // `sent` is true when the exchange got past sending, and `received` is true once
    // WinHttpReceiveResponse accepted a response; the read and query calls need `received`.
    // `readPosition` is the offset into response.body of the next byte to read.
    bool sent = false;
    bool received = false;
    TransferResult response;
    std::size_t readPosition = 0;
};

using HandleData = std::variant<Session, Connection, Request>;

// Shared ownership keeps the data alive while a call holds it, even if WinHttpCloseHandle removes
// the handle from the table during that call.
struct Handle {
    std::mutex mutex;  // one call at a time on a handle
    HandleData data;
    explicit Handle(HandleData d) : data(std::move(d)) {}
};

// Each key is the address of its Handle, and it stays unique while the entry holds the object
// alive.
class HandleTable {
  public:
    // The table lock covers only the insertion, never the creation of the handle.
    HINTERNET Add(HandleData data) {
        auto handle = std::make_shared<Handle>(std::move(data));
        HINTERNET key = handle.get();
        std::lock_guard lock(mutex_);
        handles_.emplace(key, std::move(handle));
        return key;
    }

    // Returns a shared copy, so the caller works on the handle after the table lock is released.
    std::shared_ptr<Handle> Find(HINTERNET key) {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(key);
        return found == handles_.end() ? nullptr : found->second;
    }

    // `removed` is declared before the lock, so it is destroyed after the lock is released; a last
    // reference dropped here never runs the Handle's destructor while the table is locked.
    bool Remove(HINTERNET key) {
        std::shared_ptr<Handle> removed;  // released outside the lock
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(key);
        if (found == handles_.end()) {
            return false;
        }
        removed = std::move(found->second);
        handles_.erase(found);
        return true;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<HINTERNET, std::shared_ptr<Handle>> handles_;
};

// A function-local static is built once, on first use, and the language makes that first
// construction thread-safe.
HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Runs f on the handle's data of type T under the handle's lock; a missing
// handle or one of another kind is an invalid handle.
template <typename T, typename F>
bool WithHandle(HINTERNET key, F&& f) {
    // The table lock is held only during the lookup; the handle's own lock then keeps two calls on
    // one handle from interleaving.
    const auto handle = Table().Find(key);
    if (!handle) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    std::lock_guard lock(handle->mutex);
    // A handle of another kind fails with ERROR_WINHTTP_INCORRECT_HANDLE_STATE rather than
    // ERROR_INVALID_HANDLE.
    T* data = std::get_if<T>(&handle->data);
    if (data == nullptr) {
        return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    }
    return f(*data);
}

// Accepts -1 and every non-negative number, and rejects anything below -1.
bool ValidTimeout(int ms) {
    return ms >= -1;
}
// Maps both -1 and 0 to 0; for example 5000 stays 5000.
long TimeoutValue(int ms) {
    return ms <= 0 ? 0 : ms;
}

// The entry of a proxy list that serves the scheme: "scheme=server" entries
// serve their scheme, plain entries every scheme.
std::string ProxyFor(std::string_view list, bool secure) {
    // Entries are split at ';', space or tab. A matching "scheme=server" entry wins even if it
    // comes after a plain one. For "p0:8080;https=p2:443", a secure request gets "p2:443" and a
    // plain one "p0:8080". Only the first plain entry is kept as the fallback. An empty list gives
    // an empty string, which means direct.
    const std::string_view scheme = secure ? "https" : "http";
    std::string fallback;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of("; \t", start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::string_view entry = list.substr(start, end - start);
        // Skips the separator; runs of separators give empty entries, which are passed over.
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (fallback.empty()) {
                fallback.assign(entry);
            }
        } else if (EqualNoCase(entry.substr(0, equals), scheme)) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return fallback;
}

// Splits header text at CR LF into "Name: value" lines; false when a non-empty
// line has no name.
bool ParseHeaderText(std::string_view text, std::vector<HeaderLine>& out) {
    // The `<=` lets a last line without a closing CR LF be read. For "A: 1\r\nB: 2" the loop takes
    // both lines, then `start` passes the end by two and the loop stops.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) {
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || TrimSpaces(line.substr(0, colon)).empty() ||
            line.find_first_of("\r\n") != std::string_view::npos) {
            return false;
        }
        // The name is stored trimmed; the line keeps its spacing as given.
        out.push_back({std::string(TrimSpaces(line.substr(0, colon))), std::string(line)});
    }
    return true;
}

// Every line from ParseHeaderText has a colon, so the `+ 1` lands just past it. For example "X-A:
// " counts as empty.
bool ValueIsEmpty(const HeaderLine& header) {
    return TrimSpaces(std::string_view(header.line).substr(header.line.find(':') + 1)).empty();
}

// The whole text is parsed before any change, so a malformed line leaves the headers untouched; an
// ADD_IF_NEW clash fails after the lines before it are already applied.
bool AddHeaders(Request& request, std::string_view text, WinHttpDword modifiers) {
    std::vector<HeaderLine> lines;
    if (!ParseHeaderText(text, lines)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Outcomes traced through the branches below: no flags always appends, even a duplicate; ADD
    // also appends a duplicate; REPLACE alone with no existing header drops the line; ADD|REPLACE
    // with none appends; REPLACE on an existing header overwrites it, or deletes it when the new
    // value is empty.
    const bool add = (modifiers & (WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_ADD_IF_NEW)) != 0;
    const bool replace = (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) != 0;
    const bool onlyIfNew = (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) != 0;
    auto& headers = request.headers;
    for (auto& line : lines) {
        auto existing = std::find_if(headers.begin(), headers.end(), [&](const HeaderLine& h) {
            return EqualNoCase(h.name, line.name);
        });
        if (existing != headers.end() && onlyIfNew) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (existing != headers.end() && replace) {
            if (ValueIsEmpty(line)) {
                headers.erase(existing);
            } else {
                *existing = std::move(line);  // keeps its place
            }
        } else if (add || !replace) {
            headers.push_back(std::move(line));
        }
    }
    return true;
}

// The status line, each header line, then an empty line, each ended by CR LF.
std::string RawHeaders(const TransferResult& response) {
    std::string raw = response.statusLine + "\r\n";
    for (const auto& line : response.headerLines) {
        raw += line;
        raw += "\r\n";
    }
    raw += "\r\n";
    return raw;
}

// How the platform names why an exchange stopped.
WinHttpDword ErrorCodeOf(TransferError error) {
    switch (error) {
        case TransferError::CannotConnect:
            return ERROR_WINHTTP_CANNOT_CONNECT;
        case TransferError::Certificate:
            return ERROR_WINHTTP_SECURE_FAILURE;
        case TransferError::TimedOut:
            return ERROR_WINHTTP_TIMEOUT;
        case TransferError::TooLarge:
            return ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
        case TransferError::WriteFailed:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

// One part of a cracked URL: a pointer into the given text, or a copy into the
// caller's buffer.
bool SetPart(const char16_t* base, std::size_t position, std::size_t length, char16_t** pointer,
             WinHttpDword* partLength) {
    // `*partLength` chooses the mode: 0 skips the part, and a null pointer or a length of all ones
    // points into the caller's URL text. Otherwise it copies into a buffer of that many units,
    // with room for a terminator. A part of 11 units with a buffer of 11 fails and asks for 12; on
    // success the length excludes the terminator.
    if (*partLength == 0) {
        return true;  // not wanted
    }
    // The pointer refers to the caller's URL text and is valid only while that text is.
    if (*pointer == nullptr || *partLength == ~WinHttpDword{0}) {
        *pointer = const_cast<char16_t*>(base + position);
        *partLength = static_cast<WinHttpDword>(length);
        return true;
    }
    if (*partLength <= length) {
        *partLength = static_cast<WinHttpDword>(length + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy_n(base + position, length, *pointer);
    (*pointer)[length] = u'\0';
    *partLength = static_cast<WinHttpDword>(length);
    return true;
}

}  // namespace

// Success only means libcurl's global set-up has been done.
bool WinHttpCheckPlatform() {
    return EnsureCurlGlobal();
}

// The flags argument is ignored, and a urlLength of 0 means the URL is null-terminated.
bool WinHttpCrackUrl(const char16_t* url, WinHttpDword urlLength, WinHttpDword,
                     URL_COMPONENTS* components) {
    if (url == nullptr || components == nullptr ||
        components->dwStructSize != sizeof(URL_COMPONENTS)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::u16string_view text =
        urlLength == 0 ? WideView(url) : std::u16string_view(url, urlLength);
    // The scheme must be non-empty and followed by "://", and only http and https are accepted,
    // without case.
    const auto schemeEnd = text.find(u"://");
    if (schemeEnd == std::u16string_view::npos || schemeEnd == 0) {
        return Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    const std::string scheme = ToUtf8(text.substr(0, schemeEnd));
    int schemeNumber = 0;
    if (EqualNoCase(scheme, "http")) {
        schemeNumber = INTERNET_SCHEME_HTTP;
    } else if (EqualNoCase(scheme, "https")) {
        schemeNumber = INTERNET_SCHEME_HTTPS;
    } else {
        return Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }

    // Let libcurl judge the whole address; the positions are found below.
    if (!EnsureCurlGlobal()) {
        return Fail(ERROR_WINHTTP_INVALID_URL);
    }
    // libcurl only checks the address; its parse is discarded, and the positions are computed over
    // the UTF-16 text so that pointers can index the caller's string.
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, ToUtf8(text).c_str(),
                                CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return Fail(ERROR_WINHTTP_INVALID_URL);
    }

    // The authority runs from after "://" to the first '/', '?' or '#', or to the end.
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = text.find_first_of(u"/?#", authorityStart);
    if (authorityEnd == std::u16string_view::npos) {
        authorityEnd = text.size();
    }
    const std::u16string_view authority =
        text.substr(authorityStart, authorityEnd - authorityStart);
    // The last '@' ends the user info, so a password may contain '@'. For "u:p@w@h" the user is
    // "u", the password "p@w" and the host "h".
    const auto at = authority.rfind(u'@');
    const std::size_t hostStart =
        at == std::u16string_view::npos ? authorityStart : authorityStart + at + 1;
    // Without an '@', the user and password are empty parts at the host's start.
    std::size_t userEnd = hostStart, passwordStart = hostStart, passwordEnd = hostStart;
    if (at != std::u16string_view::npos) {
        const std::u16string_view userInfo = authority.substr(0, at);
        const auto colon = userInfo.find(u':');
        userEnd = authorityStart + (colon == std::u16string_view::npos ? at : colon);
        // The password's bounds both sit on the '@' when there is no colon, which gives "user@h"
        // an empty password.
        passwordStart = colon == std::u16string_view::npos ? hostStart - 1 : userEnd + 1;
        passwordEnd = hostStart - 1;
    }
    // The host, in brackets for an IPv6 address, then an optional ":port".
    std::size_t hostEnd = authorityEnd;
    std::size_t portStart = authorityEnd;
    std::size_t nameStart = hostStart;
    std::size_t nameEnd = authorityEnd;
    // The name excludes the brackets, and `hostEnd` is just past ']'.
    if (hostStart < authorityEnd && text[hostStart] == u'[') {
        const auto close = text.find(u']', hostStart);
        // A ']' past the authority's end does not close the host.
        if (close == std::u16string_view::npos || close > authorityEnd) {
            return Fail(ERROR_WINHTTP_INVALID_URL);
        }
        nameStart = hostStart + 1;
        nameEnd = close;
        hostEnd = close + 1;
    } else {
        // The first colon after a plain host starts the port.
        const auto colon = text.substr(hostStart, authorityEnd - hostStart).find(u':');
        if (colon != std::u16string_view::npos) {
            hostEnd = hostStart + colon;
        }
        nameEnd = hostEnd;
    }
    // Only ":port" may follow a bracketed host, so "[::1]x" fails.
    if (hostEnd < authorityEnd) {
        if (text[hostEnd] != u':') {
            return Fail(ERROR_WINHTTP_INVALID_URL);
        }
        portStart = hostEnd + 1;
    }
    if (nameEnd <= nameStart) {
        return Fail(ERROR_WINHTTP_INVALID_URL);
    }
    // A URL without a port, or ending with a bare ':' (where `portStart` equals `authorityEnd`),
    // keeps the scheme's default.
    unsigned long port = schemeNumber == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                               : INTERNET_DEFAULT_HTTP_PORT;
    if (portStart < authorityEnd) {
        port = 0;
        // The bound is checked before each multiply, so the value stays below about 655360. For
        // ":8080" the result is 8080, ":0" and ":65536" fail after the loop, and ":999999" fails
        // in it.
        for (std::size_t i = portStart; i < authorityEnd; ++i) {
            if (text[i] < u'0' || text[i] > u'9' || port > 65535) {
                return Fail(ERROR_WINHTTP_INVALID_URL);
            }
            port = port * 10 + (text[i] - u'0');
        }
        if (port == 0 || port > 65535) {
            return Fail(ERROR_WINHTTP_INVALID_URL);
        }
    }
    std::size_t extraStart = text.find_first_of(u"?#", authorityEnd);
    if (extraStart == std::u16string_view::npos) {
        extraStart = text.size();
    }

    URL_COMPONENTS& c = *components;
    const char16_t* base = text.data();
    // Stops at the first part that does not fit; the parts before it are already written.
    const bool ok =
        SetPart(base, 0, schemeEnd, &c.lpszScheme, &c.dwSchemeLength) &&
        SetPart(base, nameStart, nameEnd - nameStart, &c.lpszHostName, &c.dwHostNameLength) &&
        SetPart(base, authorityStart, userEnd - authorityStart, &c.lpszUserName,
                &c.dwUserNameLength) &&
        SetPart(base, passwordStart, passwordEnd - passwordStart, &c.lpszPassword,
                &c.dwPasswordLength) &&
        SetPart(base, authorityEnd, extraStart - authorityEnd, &c.lpszUrlPath,
                &c.dwUrlPathLength) &&
        SetPart(base, extraStart, text.size() - extraStart, &c.lpszExtraInfo, &c.dwExtraInfoLength);
    if (!ok) {
        return false;
    }
    // The scheme number and port are written only once every part succeeded.
    c.nScheme = schemeNumber;
    c.nPort = static_cast<INTERNET_PORT>(port);
    return true;
}

// The agent name and bypass list are ignored, and asynchronous sessions are refused. The
// default-proxy access type gets an empty list, which means direct, as with no proxy.
HINTERNET WinHttpOpen(const char16_t*, WinHttpDword accessType, const char16_t* proxyName,
                      const char16_t*, WinHttpDword flags) {
    if ((flags & WINHTTP_FLAG_ASYNC) != 0 || !EnsureCurlGlobal()) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    Session session;
    if (accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        session.proxyList = ToUtf8(WideView(proxyName));
        // A named proxy list must hold something besides separators.
        if (session.proxyList.find_first_not_of("; \t") == std::string::npos) {
            return FailHandle(ERROR_INVALID_PARAMETER);
        }
    } else if (accessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
               accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    return Table().Add(std::move(session));
}

// The flags are ignored. The host is checked before the session is looked up, for characters that
// would change the address built for requests.
HINTERNET WinHttpConnect(HINTERNET session, const char16_t* serverName, INTERNET_PORT port,
                         WinHttpDword) {
    Connection connection;
    connection.host = ToUtf8(WideView(serverName));
    connection.port = port;
    if (connection.host.empty() ||
        connection.host.find_first_of("/?#@ \r\n") != std::string::npos) {
        return FailHandle(ERROR_WINHTTP_INVALID_URL);
    }
    const bool found = WithHandle<Session>(session, [&](Session& s) {
        connection.session = s;
        return true;
    });
    // When `found` is false, WithHandle has already set the error.
    return found ? Table().Add(std::move(connection)) : nullptr;
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, const char16_t* verb, const char16_t* objectName,
                             const char16_t*, const char16_t* referrer,
                             const char16_t* const* acceptTypes, WinHttpDword flags) {
    Request request;
    // Cookie handling is on until WINHTTP_OPTION_DISABLE_FEATURE turns it off.
    request.transfer.cookieEngine = true;  // until WINHTTP_DISABLE_COOKIES
    // A null or empty verb means GET; the method goes into the request line, so blanks and line
    // breaks are refused.
    request.transfer.method = verb == nullptr || *verb == u'\0' ? "GET" : ToUtf8(WideView(verb));
    if (request.transfer.method.find_first_of(" \t\r\n") != std::string::npos) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    // A fragment is dropped and a leading '/' added when missing. "index.html" becomes
    // "/index.html", an empty or null object becomes "/", and a leading "*" is kept.
    std::string object = objectName == nullptr || *objectName == u'\0'
                             ? std::string("/")
                             : ToUtf8(WideView(objectName));
    object = object.substr(0, object.find('#'));  // a fragment never goes on the wire
    if (object.empty() || (object.front() != '/' && object.front() != '*')) {
        object = "/" + object;
    }
    request.secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    const bool found = WithHandle<Connection>(connection, [&](Connection& c) {
        // INTERNET_DEFAULT_PORT picks the port by this request's secure flag, so one connection
        // can serve both schemes on their default ports.
        const INTERNET_PORT port =
            c.port != INTERNET_DEFAULT_PORT
                ? c.port
                : (request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        const bool ipv6 = c.host.find(':') != std::string::npos;
        request.transfer.url = std::string(request.secure ? "https://" : "http://") +
                               (ipv6 ? "[" + c.host + "]" : c.host) + ":" + std::to_string(port) +
                               EscapeRequestTarget(object);
        // The proxy is chosen from the session list the connection copied, for this request's
        // scheme.
        request.transfer.proxy = ProxyFor(c.session.proxyList, request.secure);
        request.transfer.timeouts = c.session.timeouts;
        return true;
    });
    if (!found) {
        return nullptr;
    }
    if (referrer != nullptr && *referrer != u'\0') {
        // Referer, then Accept, come before any header added later.
        request.headers.push_back({"Referer", "Referer: " + ToUtf8(WideView(referrer))});
    }
    if (acceptTypes != nullptr && *acceptTypes != nullptr) {
        std::string accept = "Accept: ";
        for (auto type = acceptTypes; *type != nullptr; ++type) {
            accept += (type == acceptTypes ? "" : ", ") + ToUtf8(WideView(*type));
        }
        request.headers.push_back({"Accept", accept});
    }
    return Table().Add(std::move(request));
}

// Applies to a session or a request, and a connection handle is refused. The values are checked
// before the handle is looked up. A session's time-outs reach only requests opened later through
// connections made after the change.
bool WinHttpSetTimeouts(HINTERNET handle, int resolveMs, int connectMs, int sendMs, int receiveMs) {
    if (!ValidTimeout(resolveMs) || !ValidTimeout(connectMs) || !ValidTimeout(sendMs) ||
        !ValidTimeout(receiveMs)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const TransferTimeouts timeouts{TimeoutValue(resolveMs), TimeoutValue(connectMs),
                                    TimeoutValue(sendMs), TimeoutValue(receiveMs)};
    const auto target = Table().Find(handle);
    if (!target) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    std::lock_guard lock(target->mutex);
    if (auto* session = std::get_if<Session>(&target->data)) {
        session->timeouts = timeouts;
    } else if (auto* request = std::get_if<Request>(&target->data)) {
        request->transfer.timeouts = timeouts;
    } else {
        return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    }
    return true;
}

// A negative byte count is refused, while any number of seconds is stored as given.
bool WinHttpSetStallLimit(HINTERNET request, int bytes, int seconds) {
    if (bytes < 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return WithHandle<Request>(request, [&](Request& r) {
        r.transfer.stall = {bytes, seconds};
        return true;
    });
}

// Only Basic credentials for the server or the proxy are taken. The user is required, and a null
// password becomes empty.
bool WinHttpSetCredentials(HINTERNET request, WinHttpDword target, WinHttpDword scheme,
                           const char16_t* user, const char16_t* password, void*) {
    if (scheme != WINHTTP_AUTH_SCHEME_BASIC || user == nullptr ||
        (target != WINHTTP_AUTH_TARGET_SERVER && target != WINHTTP_AUTH_TARGET_PROXY)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return WithHandle<Request>(request, [&](Request& r) {
        TransferCredentials& credentials = target == WINHTTP_AUTH_TARGET_SERVER
                                               ? r.transfer.serverCredentials
                                               : r.transfer.proxyCredentials;
        credentials = {true, ToUtf8(WideView(user)), ToUtf8(WideView(password))};
        return true;
    });
}

// Only DWORD-sized values on request handles are accepted; every other option fails with
// ERROR_WINHTTP_INVALID_OPTION.
bool WinHttpSetOption(HINTERNET handle, WinHttpDword option, const void* buffer,
                      WinHttpDword bufferLength) {
    if (buffer == nullptr || bufferLength != sizeof(WinHttpDword)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    WinHttpDword value = 0;
    std::memcpy(&value, buffer, sizeof value);
    return WithHandle<Request>(handle, [&](Request& r) {
        if (option == WINHTTP_OPTION_DISABLE_FEATURE) {
            // Only the features this stand-in can switch off are accepted.
            constexpr WinHttpDword known = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
            // A zero value or an unknown bit is refused; COOKIES|REDIRECTS applies both.
            if (value == 0 || (value & ~known) != 0) {
                return Fail(ERROR_INVALID_PARAMETER);
            }
            if ((value & WINHTTP_DISABLE_COOKIES) != 0) {
                r.transfer.cookieEngine = false;
            }
            if ((value & WINHTTP_DISABLE_REDIRECTS) != 0) {
                r.transfer.followRedirects = false;
            }
            return true;
        }
        if (option == WINHTTP_OPTION_ENABLE_FEATURE) {
            // Revocation checking is accepted; libcurl's OpenSSL back end checks
            // revocation only through OCSP stapling, which it asks for by itself.
            return value == WINHTTP_ENABLE_SSL_REVOCATION || Fail(ERROR_INVALID_PARAMETER);
        }
        return Fail(ERROR_WINHTTP_INVALID_OPTION);
    });
}

// A length of all ones means the text is null-terminated; the text passes through Utf16ToGbk
// before it is parsed.
bool WinHttpAddRequestHeaders(HINTERNET request, const char16_t* headers, WinHttpDword length,
                              WinHttpDword modifiers) {
    if (headers == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::u16string_view wide =
        length == ~WinHttpDword{0} ? WideView(headers) : std::u16string_view(headers, length);
    const std::string text = Utf16ToGbk(wide);
    return WithHandle<Request>(request, [&](Request& r) { return AddHeaders(r, text, modifiers); });
}

// The optional data must be the whole body, and the context value is ignored. Headers given here
// stay on the request, so a second send carries them again, along with any given then.
bool WinHttpSendRequest(HINTERNET request, const char16_t* headers, WinHttpDword headersLength,
                        const void* optional, WinHttpDword optionalLength, WinHttpDword totalLength,
                        std::uintptr_t) {
    // Bodies are sent whole; writing more of it later is not supported.
    if (totalLength != optionalLength || (optional == nullptr && optionalLength != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return WithHandle<Request>(request, [&](Request& r) {
        try {
            if (headers != nullptr && headersLength != 0) {
                const std::u16string_view wide = headersLength == ~WinHttpDword{0}
                                                     ? WideView(headers)
                                                     : std::u16string_view(headers, headersLength);
                if (!AddHeaders(r, Utf16ToGbk(wide), WINHTTP_ADDREQ_FLAG_ADD)) {
                    return false;
                }
            }
            // The copy keeps `r.transfer` free of header lines and body, so each send builds its
            // transfer afresh.
            TransferRequest transfer = r.transfer;
            for (const auto& header : r.headers) {
                transfer.headerLines.push_back(header.line);
            }
            if (optionalLength != 0) {
                const auto* bytes = static_cast<const std::uint8_t*>(optional);
                transfer.body.assign(bytes, bytes + optionalLength);
            }
            transfer.hasBody = optionalLength != 0;
            // Proxy credentials are dropped when the request goes direct.
            if (transfer.proxy.empty()) {
                transfer.proxyCredentials = {};
            }

            // A new exchange resets reading, so a second send starts over; it counts as sent
            // unless the outcome is NotSent.
            r.response = PerformTransfer(transfer);
            r.readPosition = 0;
            r.received = false;
            r.sent = r.response.outcome != TransferOutcome::NotSent;
            return r.sent || Fail(ErrorCodeOf(r.response.error));
        } catch (const std::bad_alloc&) {
            // Out of memory fails the call, as every other failure does.
            r.response = {};
            r.sent = r.received = false;
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    });
}

// Needs a send first, and may be called again. A NoResponse outcome fails with
// ERROR_WINHTTP_TIMEOUT for a timed-out exchange, and with ERROR_WINHTTP_INVALID_SERVER_RESPONSE
// otherwise.
bool WinHttpReceiveResponse(HINTERNET request, void*) {
    return WithHandle<Request>(request, [&](Request& r) {
        if (!r.sent) {
            return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        }
        r.received = r.response.outcome != TransferOutcome::NoResponse;
        if (r.received) {
            return true;
        }
        const bool timedOut = r.response.error == TransferError::TimedOut;
        return Fail(timedOut ? ERROR_WINHTTP_TIMEOUT : ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    });
}

// Reports at most 64 KiB at a time, and 0 at the end of a whole body. With a body of 100000 bytes
// and 70000 read, it reports 30000.
bool WinHttpQueryDataAvailable(HINTERNET request, WinHttpDword* available) {
    return WithHandle<Request>(request, [&](Request& r) {
        if (!r.received) {
            return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        }
        constexpr std::size_t kChunk = 64 * 1024;
        const std::size_t remaining = r.response.body.size() - r.readPosition;
        WinHttpDword count = static_cast<WinHttpDword>(std::min(remaining, kChunk));
        // After the last byte of a cut body, one more byte is announced, so that
        // reading it reports the broken connection.
        if (remaining == 0 && r.response.outcome == TransferOutcome::BodyCut) {
            count = 1;
        }
        if (available != nullptr) {
            *available = count;
        }
        return true;
    });
}

// Copies the smaller of what is left and toRead, and advances the position. At the end it succeeds
// with 0 bytes, except for a cut body, which fails there once toRead is not zero.
bool WinHttpReadData(HINTERNET request, void* buffer, WinHttpDword toRead, WinHttpDword* read) {
    if (buffer == nullptr && toRead != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return WithHandle<Request>(request, [&](Request& r) {
        if (!r.received) {
            return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        }
        const std::size_t remaining = r.response.body.size() - r.readPosition;
        if (remaining == 0 && toRead != 0 && r.response.outcome == TransferOutcome::BodyCut) {
            return Fail(ErrorCodeOf(r.response.error));
        }
        const std::size_t count = std::min<std::size_t>(remaining, toRead);
        if (count != 0) {
            std::memcpy(buffer, r.response.body.data() + r.readPosition, count);
        }
        r.readPosition += count;
        if (read != nullptr) {
            *read = static_cast<WinHttpDword>(count);
        }
        return true;
    });
}

// Only the raw CR LF header block at index 0 is served, and the header name argument is ignored.
bool WinHttpQueryHeaders(HINTERNET request, WinHttpDword infoLevel, const char16_t*, void* buffer,
                         WinHttpDword* bufferLength, WinHttpDword* index) {
    if (bufferLength == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (infoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF) {
        return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
    }
    if (index != nullptr && *index != 0) {
        return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
    }
    return WithHandle<Request>(request, [&](Request& r) {
        if (!r.received) {
            return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        }
        // Header bytes are read as UTF-8, as the request object reads them.
        const std::u16string wide = Utf8ToUtf16(RawHeaders(r.response));
        // Sizes are in bytes. The size needed counts the terminator and the size returned does
        // not: for 10 UTF-16 units, 22 bytes are needed and 20 returned.
        const std::size_t needed = (wide.size() + 1) * sizeof(char16_t);
        if (buffer == nullptr || *bufferLength < needed) {
            *bufferLength = static_cast<WinHttpDword>(needed);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, wide.c_str(), needed);
        *bufferLength = static_cast<WinHttpDword>(needed - sizeof(char16_t));
        // The index is set to 1, so a second query with that index fails with
        // ERROR_WINHTTP_HEADER_NOT_FOUND.
        if (index != nullptr) {
            *index = 1;
        }
        return true;
    });
}

// Closes a handle of any kind; connections and requests made from it hold copies and keep working.
bool WinHttpCloseHandle(HINTERNET handle) {
    if (handle == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return Table().Remove(handle) || Fail(ERROR_INVALID_HANDLE);
}

// Returns the calling thread's code from its last failed call.
WinHttpDword WinHttpLastError() {
    return lastError;
}

}  // namespace melvara::platform
