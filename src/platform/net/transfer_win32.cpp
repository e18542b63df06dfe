/*
 * Performs one HTTP or HTTPS exchange through the WinHttp calls and turns a TransferRequest into a
 * TransferResult. PerformTransfer builds an Exchange, whose Run cracks the URL, has Open create
 * the session, connection and request handles and Configure apply time-outs, redirects, cookies,
 * certificate flags, credentials and headers. Run then sends, receives the head, parses it with
 * ReadHead and reads the body in chunks into the result or the caller's sink. The handles sit in
 * unique_ptrs, so every early return closes them, request first and session last, in reverse order
 * of declaration. Each stage's failure maps to an outcome (NotSent, NoResponse, BodyCut) plus a
 * TransferError.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/response_head.h"
#include "platform/net/transfer.h"
#include "platform/net/winhttp_body_limits.h"
#include "platform/net/winhttp_errors_win32.h"
#include "platform/net/winhttp_win32.h"
#include "text/unicode.h"

namespace melvara::platform {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so WinHttpCloseHandle is never handed
// null from here.
struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// The system's texts are UTF-16 in wchar_t; ours are UTF-8, converted by the
// program's own decoder as everywhere else.
std::wstring WideOfUtf8(std::string_view utf8) {
    std::u16string units;
    text::DecodeUtf8(utf8, units);
    // Each UTF-16 unit becomes one wchar_t, so a surrogate pair passes through as two units.
    return std::wstring(units.begin(), units.end());
}

std::string Utf8OfWide(std::wstring_view wide) {
    std::string utf8;
    // The wide text is copied unit by unit into char16_t before encoding, the reverse of
    // WideOfUtf8.
    text::EncodeUtf8(std::u16string(wide.begin(), wide.end()), utf8);
    return utf8;
}

bool SetDwordOption(HINTERNET handle, DWORD option, DWORD value) {
    // The option's value goes by address with its size in bytes, as WinHttpSetOption expects.
    return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// 0 or less: no limit, which the system spells 0.
int TimeoutOf(long ms) {
    // For example, 5000 stays 5000, while 0 or -3 become 0; anything above 0x7FFFFFFF is clamped
    // first so the cast to int cannot wrap.
    return ms > 0 ? static_cast<int>(std::min<long>(ms, 0x7FFFFFFF)) : 0;
}

// A send that failed without a certificate or connect error: the request
// never went out whole (a time-out or a dropped connection while sending).
bool NotSentForConnection(DWORD error) {
    // Called only after a failed send; the caller tests certificate errors before this.
    return IsConnectError(error) || error == ERROR_WINHTTP_CONNECTION_ERROR ||
           error == ERROR_WINHTTP_TIMEOUT;
}

// Why an exchange whose response had arrived stopped during its body.
TransferError BodyErrorOf(DWORD error) {
    // Any error not listed counts as an incomplete body.
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return TransferError::TimedOut;
        case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW:
            return TransferError::TooLarge;
        case ERROR_NOT_ENOUGH_MEMORY:
            return TransferError::WriteFailed;
        default:
            return TransferError::Incomplete;
    }
}

// Every other field keeps its default: no status line, headers or body.
TransferResult Failed(TransferOutcome outcome, TransferError error) {
    TransferResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// The raw head, as the system hands it over: the status line, then one header per line.
bool ReadHead(HINTERNET request, TransferResult& result) {
    // The first query passes no buffer only to learn the head's size in bytes; it is expected to
    // fail with ERROR_INSUFFICIENT_BUFFER, and any other error or a size of 0 means there is no
    // head.
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return false;
    }
    // Bytes become wchar_t units, plus one unit for the zero terminator: a size of 200 gives 101
    // units.
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return false;
    }
    // Trims the buffer to the length the second call reports.
    raw.resize(size / sizeof(wchar_t));
    const std::string head = Utf8OfWide(raw);
    std::size_t start = 0;
    bool first = true;
    // Splits at CRLF; a last line without CRLF runs to the end of the text, and start then passes
    // head.size(), ending the loop.
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string_view line(head.data() + start, end - start);
        start = end + 2;
        // The empty line that ends the head stops the parse.
        if (line.empty()) {
            break;
        }
        if (first) {
            // The first line is the status line, such as "HTTP/1.1 200 OK".
            result.statusLine.assign(line);
            first = false;
        } else if ((line.front() == ' ' || line.front() == '\t') && !result.headerLines.empty()) {
            // An obsolete folded line continues the header before it; read
            // apart, "Content-Type:" and " text/plain" would hide the type.
            const std::size_t text = line.find_first_not_of(" \t");
            // "X-A: one" followed by "\t two" gives "X-A: one two"; a line of only blanks appends
            // just a space, and a blank-led line before any header is kept as a header of its own.
            result.headerLines.back().append(" ").append(
                line.substr(text == std::string_view::npos ? line.size() : text));
        } else {
            result.headerLines.emplace_back(line);
        }
    }
    // A head without a status line counts as no head.
    return !result.statusLine.empty();
}

// Holds the request by reference, so the request must outlive the Exchange; Run moves result_ out,
// so each Exchange serves a single Run.
class Exchange {
  public:
    explicit Exchange(const TransferRequest& request) : request_(request) {}

    TransferResult Run();

  private:
    bool Open(const URL_COMPONENTS& parts);
    bool Configure(bool secure);
    bool ReadBody();

    const TransferRequest& request_;
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle requestHandle_;
    // Filled step by step during Run: status line, headers, status and then the body.
    TransferResult result_;
};

bool Exchange::Open(const URL_COMPONENTS& parts) {
    // An empty proxy means no proxy at all rather than the system's default proxy.
    const std::wstring proxy = WideOfUtf8(request_.proxy);
    session_.reset(WinHttpOpen(
        nullptr, proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
        return false;
    }
    // The cracked host points into the URL text without its own terminator, so it is copied by
    // length.
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    connection_.reset(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection_) {
        return false;
    }
    // The target is already escaped: the system must send it as it stands.
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    // A URL with no path still sends a target that starts with '/'.
    if (target.empty()) {
        target = L"/";
    }
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const std::wstring method = WideOfUtf8(request_.method);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    requestHandle_.reset(
        WinHttpOpenRequest(connection_.get(), method.c_str(), target.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                           (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                               WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
    // Configure runs only once the request handle exists; any failure here makes Run report
    // NotSent with Other.
    return requestHandle_ && Configure(secure);
}

bool Exchange::Configure(bool secure) {
    HINTERNET h = requestHandle_.get();
    const TransferTimeouts& t = request_.timeouts;
    // Resolve, connect, send and receive limits, each converted by TimeoutOf.
    if (!WinHttpSetTimeouts(h, TimeoutOf(t.resolveMs), TimeoutOf(t.connectMs), TimeoutOf(t.sendMs),
                            TimeoutOf(t.receiveMs))) {
        return false;
    }
    // Redirects as the stand-in follows them: at most 10, never from https down to
    // http (the system's default policy).
    if (!request_.followRedirects) {
        // Failing to disable redirects fails the exchange, since a 3xx the caller wants to see
        // would otherwise be followed.
        if (!SetDwordOption(h, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
            return false;
        }
    } else {
        SetDwordOption(h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, 10);
    }
    // Each exchange on a connection of its own: a pooled connection that the
    // server has meanwhile closed is not retried everywhere (wine does not),
    // and would fail a request that never reached the server.
    if (!SetDwordOption(h, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_KEEP_ALIVE)) {
        return false;
    }
    // Cookies are turned off unless the request brings a cookie engine.
    if (!request_.cookieEngine &&
        !SetDwordOption(h, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES)) {
        return false;
    }
    // Plain http sets no security flags. With verifyPeer true and verifyHost false, only the
    // host-name mismatch is ignored.
    if (secure && (!request_.verifyPeer || !request_.verifyHost)) {
        DWORD flags = 0;
        if (!request_.verifyPeer) {
            flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                     SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        }
        if (!request_.verifyHost) {
            flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        }
        if (!SetDwordOption(h, WINHTTP_OPTION_SECURITY_FLAGS, flags)) {
            return false;
        }
    }
    // Credentials not given count as success; only the Basic scheme is offered.
    const auto credentials = [&](const TransferCredentials& given, DWORD target) {
        if (!given.given) {
            return true;
        }
        const std::wstring user = WideOfUtf8(given.user);
        const std::wstring password = WideOfUtf8(given.password);
        return WinHttpSetCredentials(h, target, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                                     password.c_str(), nullptr) != FALSE;
    };
    // Server credentials apply whenever given; proxy credentials only when a proxy is named.
    if (!credentials(request_.serverCredentials, WINHTTP_AUTH_TARGET_SERVER) ||
        (!request_.proxy.empty() &&
         !credentials(request_.proxyCredentials, WINHTTP_AUTH_TARGET_PROXY))) {
        return false;
    }
    // Each line gets its own CRLF: {"A: 1", "B: 2"} becomes "A: 1\r\nB: 2\r\n". No lines means no
    // call at all.
    std::string lines;
    for (const auto& line : request_.headerLines) {
        lines += line;
        lines += "\r\n";
    }
    const std::wstring headers = WideOfUtf8(lines);
    return headers.empty() ||
           WinHttpAddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD) != FALSE;
}

TransferResult Exchange::Run() {
    const std::wstring url = WideOfUtf8(request_.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1 ask for pointers into url, which therefore has to stay alive as long as parts
    // is used; it does, as a local of Run.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    // An empty URL, one that does not crack, or a scheme other than http or https never goes out.
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        return Failed(TransferOutcome::NotSent, TransferError::CannotConnect);
    }
    if (!Open(parts)) {
        return Failed(TransferOutcome::NotSent, TransferError::Other);
    }
    HINTERNET h = requestHandle_.get();
    // The stall and body-size limits are set on the request handle before anything is sent.
    WinHttpBodyLimits limits(h, request_.stall, request_.maxBodyBytes);
    if (!limits.Apply()) {
        return Failed(TransferOutcome::NotSent, TransferError::Other);
    }
    // A body goes out when hasBody is set or the method is POST or PUT; a POST with an empty body
    // sends no data.
    const bool hasBody = request_.hasBody || request_.method == "POST" || request_.method == "PUT";
    const DWORD bodySize = hasBody ? static_cast<DWORD>(request_.body.size()) : 0;
    // The system takes the body through a pointer to non-const, but only reads it.
    void* body =
        bodySize == 0 ? WINHTTP_NO_REQUEST_DATA : const_cast<std::uint8_t*>(request_.body.data());
    if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0)) {
        // The certificate test comes first, then connection and time-out errors; everything else
        // is Other.
        const DWORD error = WinHttpLastError();
        return Failed(TransferOutcome::NotSent,
                      IsCertificateError(error)     ? TransferError::Certificate
                      : NotSentForConnection(error) ? TransferError::CannotConnect
                                                    : TransferError::Other);
    }
    if (!WinHttpReceiveResponse(h, nullptr)) {
        const DWORD error = WinHttpLastError();
        // A followed redirect's target may be the one that refused, or that
        // could not be reached at all.
        return Failed(TransferOutcome::NoResponse,
                      IsCertificateError(error)          ? TransferError::Certificate
                      : IsConnectError(error)            ? TransferError::CannotConnect
                      : error == ERROR_WINHTTP_TIMEOUT   ? TransferError::TimedOut
                      : error == ERROR_NOT_ENOUGH_MEMORY ? TransferError::WriteFailed
                                                         : TransferError::Incomplete);
    }
    if (!ReadHead(h, result_)) {
        return Failed(TransferOutcome::NoResponse, TransferError::Incomplete);
    }
    result_.status = StatusOf(result_.statusLine);
    // From here on the head counts as received, so every early return reports BodyCut; only the
    // end of the loop reports Complete.
    result_.outcome = TransferOutcome::BodyCut;
    // When HasInvalidLength flags the head's lines, the body's length cannot be trusted and no
    // body is read.
    if (HasInvalidLength(result_.headerLines)) {
        result_.error = TransferError::Incomplete;
        return std::move(result_);
    }
    const std::optional<std::uint64_t> announced = AnnouncedLength(result_.headerLines);
    // HEAD responses, 204 and 304 carry no body: the loop is skipped and any announced length is
    // ignored.
    const bool bodyless =
        request_.method == "HEAD" || result_.status == 204 || result_.status == 304;
    // An announced 5,000,000 bytes against a maxBodyBytes of 1,000,000 ends as TooLarge before any
    // body byte is read.
    if (!bodyless && announced && *announced > request_.maxBodyBytes) {
        result_.error = TransferError::TooLarge;
        return std::move(result_);
    }
    // A refusal keeps the head already in the result and reports Refused.
    if (request_.acceptHead &&
        !request_.acceptHead({result_.status, result_.headerLines, announced, false})) {
        result_.error = TransferError::Refused;
        return std::move(result_);
    }
    // Memory is reserved only when the body is collected here; announced is at most maxBodyBytes
    // at this point.
    if (!request_.sink && announced && !bodyless) {
        result_.body.reserve(static_cast<std::size_t>(*announced));
    }

    std::vector<std::uint8_t> chunk;
    while (!bodyless) {
        DWORD available = 0;
        // BeforeWait is checked before each wait for data; its failure is classified from the last
        // WinHttp error.
        if (!limits.BeforeWait() || !WinHttpQueryDataAvailable(h, &available)) {
            result_.error = BodyErrorOf(WinHttpLastError());
            return std::move(result_);
        }
        // Zero bytes available means the body ended; Ended() has to accept that end, otherwise the
        // body counts as incomplete.
        if (available == 0) {
            if (!limits.Ended()) {
                result_.error = TransferError::Incomplete;
                return std::move(result_);
            }
            break;
        }
        chunk.resize(available);
        DWORD read = 0;
        // When a read fails or Took rejects the byte count, the body collected so far is dropped.
        if (!WinHttpReadData(h, chunk.data(), available, &read) || !limits.Took(read)) {
            result_.body = {};
            result_.error = BodyErrorOf(WinHttpLastError());
            return std::move(result_);
        }
        // Only the bytes actually read are passed on, which may be fewer than were available.
        const std::span<const std::uint8_t> bytes(chunk.data(), read);
        if (request_.sink) {
            // A sink that returns false stops the transfer as WriteFailed.
            if (!request_.sink(bytes)) {
                result_.error = TransferError::WriteFailed;
                return std::move(result_);
            }
        } else {
            result_.body.insert(result_.body.end(), bytes.begin(), bytes.end());
        }
    }
    result_.outcome = TransferOutcome::Complete;
    result_.error = TransferError::None;
    return std::move(result_);
}

}  // namespace

bool PrepareTransfers() {
    // True when WinHttpCheckPlatform reports that the calls can be used.
    return WinHttpCheckPlatform() != FALSE;
}

TransferResult PerformTransfer(const TransferRequest& request) {
    // The caller's sink and checks may throw; memory may run out: either ends
    // this exchange, never the program.
    try {
        Exchange exchange(request);
        return exchange.Run();
    } catch (...) {
        // A throw at any stage is reported as BodyCut with WriteFailed, whatever stage it came
        // from.
        return Failed(TransferOutcome::BodyCut, TransferError::WriteFailed);
    }
}

}  // namespace melvara::platform
