#pragma once

// Pieces for servers that misbehave on purpose, beside RawServer's canned
// replies: a port that accepts connections and then never speaks (no answer,
// no TLS handshake) or speaks garbage, and builders for replies no honest
// server sends (lying lengths, chunked bodies with trailers, unasked codings).

#include <string>
#include <thread>
#include <vector>

namespace melvara::test {

class AcceptingServer {
  public:
    enum class Mode {
        Silent,        // accept, read whatever comes, never write
        GarbageClose,  // answer every connection with plain text and close it
    };
    explicit AcceptingServer(Mode mode);
    ~AcceptingServer();
    AcceptingServer(const AcceptingServer&) = delete;
    AcceptingServer& operator=(const AcceptingServer&) = delete;

    int Port() const { return port_; }
    // "<scheme>://127.0.0.1:<port>/".
    std::string Url(const std::string& scheme) const;

  private:
    void Run();

    Mode mode_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

// "HTTP/1.1 <status>" with the header lines (each ended by CR LF), a chunked
// body of the given chunks and, when `finished`, the last chunk followed by the
// trailer lines (each ended by CR LF).
std::string ChunkedReply(const std::string& status, const std::string& headerLines,
                         const std::vector<std::string>& chunks,
                         const std::string& trailerLines = "", bool finished = true);

// A reply that announces more body than it carries.
std::string LyingLengthReply(const std::string& headerLines, const std::string& body,
                             std::size_t announced);

// The bytes in gzip and in zlib ("deflate") form.
std::string Gzip(const std::string& bytes);
std::string Deflate(const std::string& bytes);

}  // namespace melvara::test
