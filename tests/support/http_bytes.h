#pragma once

// The bytes of HTTP exchanges as the loopback servers deal in them, on every
// platform: canned replies (honest and not), and readers for recorded requests.

#include <cstddef>
#include <string>
#include <vector>

namespace melvara::test {

struct CannedReply {
    enum class Then {
        Close,     // close the connection after the bytes
        KeepOpen,  // wait for the next request on the same connection
        Stall,     // say nothing more until Release(), the client leaves, or the server stops
    };
    std::string bytes;  // sent as soon as the request has arrived whole
    Then then = Then::Close;
};

// Bytes sent after every reply's own bytes, one at a time and intervalMs
// apart, before its `then` applies: a server that trickles.
struct Trickle {
    std::string bytes;
    int intervalMs = 0;
};

// The header lines of a recorded request (after the request line, before the
// blank line), without "Host", "Content-Length" and "Connection" lines.
std::vector<std::string> HeaderLinesOf(const std::string& request);
// The request line ("GET / HTTP/1.1").
std::string RequestLineOf(const std::string& request);
// The value of the first header of that name (letter case disregarded), or "".
std::string HeaderValueOf(const std::string& request, const std::string& name);
// What follows the blank line.
std::string BodyOf(const std::string& request);

// "HTTP/1.1 200 OK" reply with the given extra header lines (each ended by
// CR LF) and body, and a Content-Length.
std::string Reply(const std::string& status, const std::string& headerLines,
                  const std::string& body);

// "HTTP/1.1 <status>" with the header lines (each ended by CR LF), a chunked
// body of the given chunks and, when `finished`, the last chunk followed by the
// trailer lines (each ended by CR LF).
std::string ChunkedReply(const std::string& status, const std::string& headerLines,
                         const std::vector<std::string>& chunks,
                         const std::string& trailerLines = "", bool finished = true);

// A reply that announces more body than it carries.
std::string LyingLengthReply(const std::string& headerLines, const std::string& body,
                             std::size_t announced);

}  // namespace melvara::test
