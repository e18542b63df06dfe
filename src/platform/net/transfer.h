#pragma once

// One HTTP exchange, shared by the request object stand-in, the WinHttp
// stand-in and the song fetch: headers go on the wire exactly as given, the
// body is collected (or handed to a sink as it arrives), and the outcome says
// how far the exchange got and why it stopped. Backends: libcurl
// (transfer_curl.cpp) and the system's WinHttp (transfer_win32.cpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melvara::platform {

// Pages are read whole into memory; nothing a page is for needs more.
inline constexpr std::uint64_t kMaxPageBytes = std::uint64_t{64} << 20;

// Milliseconds; 0 or less: no limit. Send and receive are limits on silence.
struct TransferTimeouts {
    long resolveMs = 0;
    long connectMs = 60000;
    long sendMs = 30000;
    long receiveMs = 30000;
};

// A transfer that moves fewer than `bytes` in `seconds` fails, whatever the
// time-outs say: a trickle must not hold a caller for ever. seconds <= 0: off.
struct StallLimit {
    long bytes = 1024;
    long seconds = 30;
};

struct TransferCredentials {
    bool given = false;  // Basic, sent with the first request
    std::string user;
    std::string password;
};

// The final response's head, as the acceptHead check sees it.
struct ResponseHead {
    long status = 0;
    const std::vector<std::string>& headerLines;  // without CR LF
    std::optional<std::uint64_t> contentLength;   // when announced and not chunked
    // False where the transport cannot tell a chunked body's last chunk from a
    // connection that closed early (WinHttp hides the chunks, and wine's reports
    // both as the body's end): such a body's end is then known only to a
    // content coding that marks its own.
    bool chunkedEndChecked = true;
};

struct TransferRequest {
    std::string method = "GET";
    std::string url;
    // "Name: value" lines, sent in this order. libcurl's own Accept, Expect and
    // Content-Type lines are left out unless a line names them.
    std::vector<std::string> headerLines;
    std::vector<std::uint8_t> body;
    bool hasBody = false;

    std::string proxy;  // "host[:port]"; empty: direct
    TransferCredentials proxyCredentials;
    TransferCredentials serverCredentials;

    TransferTimeouts timeouts;
    StallLimit stall;
    // A larger announced length fails before the body, a larger body as it grows.
    std::uint64_t maxBodyBytes = kMaxPageBytes;

    bool followRedirects = true;
    bool verifyPeer = true;
    bool verifyHost = true;
    // Cookies set by responses are sent again within this exchange's redirects.
    bool cookieEngine = false;

    // Optional: judges the final response's head; false stops the exchange
    // with TransferError::Refused before any of its body is taken.
    std::function<bool(const ResponseHead&)> acceptHead;
    // Optional: receives the final response's body in order instead of
    // TransferResult::body; false stops the exchange with WriteFailed.
    std::function<bool(std::span<const std::uint8_t>)> sink;
};

enum class TransferOutcome {
    Complete,    // the last response arrived whole
    NotSent,     // no connection, TLS refused, or the request could not be sent
    NoResponse,  // sent, but no complete response head came back
    BodyCut,     // the response head arrived, the body ended early or was refused
};

// Why an exchange stopped before its end.
enum class TransferError {
    None,
    CannotConnect,  // not resolved, refused, or the connect time-out (TLS included) passed
    Certificate,    // the TLS handshake failed or the server's certificate was refused
    TimedOut,       // stalled, or a send or receive time-out after connecting
    TooLarge,       // over maxBodyBytes, announced or received
    Incomplete,     // the response or its body ended early
    Undecodable,    // a content coding could not be undone
    Refused,        // acceptHead said no
    WriteFailed,    // the sink said no, or memory ran out while taking the body
    Other,
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::NotSent;
    TransferError error = TransferError::Other;
    std::string statusLine;                // "HTTP/1.1 200 OK", of the last response
    std::vector<std::string> headerLines;  // of the last response, without CR LF; no trailers
    std::vector<std::uint8_t> body;        // what arrived of the last response's body
    long status = 0;
};

// The backend's process-wide set-up, run once; false when it cannot work.
bool PrepareTransfers();

TransferResult PerformTransfer(const TransferRequest& request);

// Percent-escapes the bytes that may not stand in a request target as they are
// (controls, space, and every byte of a UTF-8 sequence).
std::string EscapeRequestTarget(std::string_view target);

// An address typed in code page 936 as it goes on the wire: UTF-8, with the part
// after the host escaped and any fragment dropped.
std::string WireUrl(std::string_view gbkUrl);

}  // namespace melvara::platform
