#include "platform/net/transfer.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "platform/net/curl_global.h"
#include "platform/net/curl_handles.h"
#include "platform/net/response_head.h"
#include "platform/text/ascii_case.h"

namespace melvara::platform {

namespace {

using Clock = std::chrono::steady_clock;

bool NamesHeader(const std::vector<std::string>& lines, std::string_view nameWithColon) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return StartsWithNoCase(line, nameWithColon);
    });
}

// "Name:" alone would tell libcurl to drop the header; "Name;" sends it empty.
std::string WireForm(const std::string& line) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        return line;
    }
    const bool emptyValue = line.find_first_not_of(' ', colon + 1) == std::string::npos;
    return emptyValue ? line.substr(0, colon) + ";" : line;
}

// Appends one line to a header list; false when libcurl could not (out of memory).
bool AppendHeader(CurlSlist& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (grown == nullptr) {
        return false;
    }
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// What the callbacks see of one exchange. The callbacks run inside libcurl's C
// frames, so none of them lets an exception out: a failure there is reported
// to libcurl as a failed write or an abort, and recorded in `error`.
struct Exchange {
    const TransferRequest& request;
    CURL* easy = nullptr;
    TransferResult result;
    TransferError error = TransferError::None;  // set by a callback that stopped the exchange
    bool headEnded = false;                     // the blank line after the current head arrived
    bool headComplete = false;  // ... and it is the head of a final (not followed) response
    bool headAccepted = false;  // ... and it passed the checks: its body is taken
    bool hasLocation = false;
    bool started = false;  // the request began to go out
    std::uint64_t bodyBytes = 0;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Clock::time_point lastActivity = Clock::now();

    explicit Exchange(const TransferRequest& r) : request(r) {}

    bool Stop(TransferError why) {
        error = why;
        return false;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::size_t total = size * count;
        std::string_view line(data, total);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        try {
            return exchange->Header(line) ? total : 0;
        } catch (...) {
            return exchange->Stop(TransferError::WriteFailed) ? total : 0;
        }
    }

    bool Header(std::string_view line) {
        if (headComplete) {
            return true;  // trailers of a chunked body: never part of the response head
        }
        if (StartsWithNoCase(line, "HTTP/")) {
            // A new response: the head and body of an earlier one (a redirect or an
            // interim 1xx) are not what the caller reads.
            result.statusLine.assign(line);
            result.headerLines.clear();
            result.body.clear();
            headEnded = false;
            hasLocation = false;
            return true;
        }
        if (headEnded) {
            return true;  // trailers of a followed redirect's body
        }
        if (line.empty()) {
            const long code = StatusOf(result.statusLine);
            const bool interim = code >= 100 && code < 200;
            const bool followed = request.followRedirects && IsRedirect(code) && hasLocation;
            headEnded = !result.statusLine.empty() && !interim;
            headComplete = headEnded && !followed;
            return !headComplete || FinalHead(code);
        }
        if ((line.front() == ' ' || line.front() == '\t') && !result.headerLines.empty()) {
            // An obsolete folded line continues the header before it; read
            // apart, "Content-Type:" and " text/plain" would hide the type.
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            result.headerLines.back().append(" ").append(line);
        } else {
            result.headerLines.emplace_back(line);
        }
        if (StartsWithNoCase(result.headerLines.back(), "Location:") &&
            !ValueOf(result.headerLines.back()).empty()) {
            hasLocation = true;
        }
        return true;
    }

    // The last response's head: its announced length is checked against the cap
    // before any body, then the caller's own check runs.
    bool FinalHead(long code) {
        if (HasInvalidLength(result.headerLines)) {
            return Stop(TransferError::Incomplete);
        }
        const std::optional<std::uint64_t> announced = AnnouncedLength(result.headerLines);
        const bool bodyless = request.method == "HEAD" || code == 204 || code == 304;
        if (!bodyless && announced && *announced > request.maxBodyBytes) {
            return Stop(TransferError::TooLarge);
        }
        if (request.acceptHead && !request.acceptHead({code, result.headerLines, announced})) {
            return Stop(TransferError::Refused);
        }
        headAccepted = true;
        // Growing the buffer once to the announced length avoids repeated
        // reallocation and the doubled peak it brings; the cap bounds it.
        if (!request.sink && announced && !bodyless) {
            result.body.reserve(static_cast<std::size_t>(*announced));
        }
        return true;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* exchange = static_cast<Exchange*>(self);
        const std::size_t total = size * count;
        try {
            return exchange->Body({reinterpret_cast<const std::uint8_t*>(data), total}) ? total : 0;
        } catch (...) {
            return exchange->Stop(TransferError::WriteFailed) ? total : 0;
        }
    }

    bool Body(std::span<const std::uint8_t> bytes) {
        if (!headAccepted) {
            return true;  // the body of a response the caller does not read
        }
        if (bytes.size() > request.maxBodyBytes - bodyBytes) {
            result.body = {};  // never read: give its memory back now
            return Stop(TransferError::TooLarge);
        }
        bodyBytes += bytes.size();
        if (request.sink) {
            return request.sink(bytes) || Stop(TransferError::WriteFailed);
        }
        result.body.insert(result.body.end(), bytes.begin(), bytes.end());
        return true;
    }

    // Send and receive time-outs are limits on silence, as on the platform this
    // stands in for: libcurl only has a limit on the whole transfer.
    static int OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow) {
        return static_cast<Exchange*>(self)->Progress(downNow, upTotal, upNow) ? 0 : 1;
    }

    bool Progress(curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) noexcept {
        const auto now = Clock::now();
        if (!started) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer <= 0) {
                return true;  // still connecting: the connect time-out applies
            }
            started = true;
            lastActivity = now;
        }
        if (downNow != lastDown || upNow != lastUp) {
            lastDown = downNow;
            lastUp = upNow;
            lastActivity = now;
            return true;
        }
        const long limit =
            (upTotal > 0 && upNow < upTotal) ? request.timeouts.sendMs : request.timeouts.receiveMs;
        if (limit <= 0) {
            return true;
        }
        return now - lastActivity < std::chrono::milliseconds(limit) ||
               Stop(TransferError::TimedOut);
    }
};

bool IsTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

bool CouldNotConnect(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
            return true;
        default:
            return false;
    }
}

bool FailedBeforeSending(CURLcode code) {
    return CouldNotConnect(code) || IsTlsFailure(code);
}

TransferOutcome Classify(CURLcode code, const Exchange& exchange) {
    if (code == CURLE_OK) {
        // A head that broke off before its blank line is no response.
        return exchange.headEnded ? TransferOutcome::Complete : TransferOutcome::NoResponse;
    }
    const bool timedOut = code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK;
    if (exchange.result.statusLine.empty()) {
        return FailedBeforeSending(code) || (timedOut && !exchange.started)
                   ? TransferOutcome::NotSent
                   : TransferOutcome::NoResponse;
    }
    if (!exchange.headComplete || FailedBeforeSending(code)) {
        return TransferOutcome::NoResponse;  // a redirect's target failed, or the head was cut
    }
    return TransferOutcome::BodyCut;
}

TransferError ErrorOf(CURLcode code, const Exchange& exchange) {
    if (code == CURLE_OK) {
        return exchange.headEnded ? TransferError::None : TransferError::Incomplete;
    }
    if (exchange.error != TransferError::None) {
        return exchange.error;
    }
    if (IsTlsFailure(code)) {
        return TransferError::Certificate;
    }
    if (CouldNotConnect(code)) {
        return TransferError::CannotConnect;
    }
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:
            // Before the request went out the connect time-out passed (a TLS
            // handshake that never ends included).
            return exchange.started ? TransferError::TimedOut : TransferError::CannotConnect;
        case CURLE_BAD_CONTENT_ENCODING:
            return TransferError::Undecodable;
        case CURLE_WRITE_ERROR:
        case CURLE_OUT_OF_MEMORY:
            return TransferError::WriteFailed;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY:
            return TransferError::Incomplete;
        default:
            return TransferError::Other;
    }
}

}  // namespace

bool PrepareTransfers() {
    return EnsureCurlGlobal();
}

TransferResult PerformTransfer(const TransferRequest& request) {
    CurlEasy easy = NewSharedEasy();
    if (!easy) {
        return {};
    }
    CURL* h = easy.get();
    Exchange exchange(request);
    exchange.easy = h;

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);

    // Method and body.
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.hasBody || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(
            h, CURLOPT_POSTFIELDS,
            request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        if (request.method != "POST") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // Headers exactly as given; libcurl adds only Host, Content-Length and the
    // credentials it was asked to send.
    CurlSlist headers;
    bool headersOk = true;
    for (const auto& line : request.headerLines) {
        headersOk = headersOk && AppendHeader(headers, WireForm(line).c_str());
    }
    for (const char* own : {"Accept:", "Expect:", "Content-Type:"}) {
        if (!NamesHeader(request.headerLines, own)) {
            headersOk = headersOk && AppendHeader(headers, own);
        }
    }
    if (!headersOk) {
        return {};
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // Redirects, as the platform does them: at most 10, never from https down to http.
    const bool secure = StartsWithNoCase(request.url, "https:");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.verifyHost ? 2L : 0L);

    if (request.cookieEngine) {
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // in memory, this handle only
    }
    if (request.serverCredentials.given) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, request.serverCredentials.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.serverCredentials.password.c_str());
    }
    if (!request.proxy.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // A tunnel opened with one caller's proxy credentials must not carry the
        // next caller's request.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        if (request.proxyCredentials.given) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyCredentials.user.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyCredentials.password.c_str());
        }
    }

    // The connect time-out covers the TLS handshake: a server that accepts the
    // connection but never finishes the handshake fails within it.
    const TransferTimeouts& timeouts = request.timeouts;
    long connectMs = 0;
    if (timeouts.connectMs > 0) {
        connectMs = timeouts.connectMs + std::max(timeouts.resolveMs, 0L);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    if (request.stall.seconds > 0 && request.stall.bytes > 0) {
        // libcurl measures an average speed: fewer than `bytes` in `seconds`.
        const long perSecond =
            (request.stall.bytes + request.stall.seconds - 1) / request.stall.seconds;
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, perSecond);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.stall.seconds);
    }

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.result.status);
    if (exchange.result.status == 0) {
        exchange.result.status = StatusOf(exchange.result.statusLine);
    }
    exchange.result.outcome = Classify(code, exchange);
    exchange.result.error = ErrorOf(code, exchange);
    return std::move(exchange.result);
}

}  // namespace melvara::platform
