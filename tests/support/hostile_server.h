#pragma once

// Pieces for servers that misbehave on purpose, beside RawServer's canned
// replies: a port that accepts connections and then never speaks (no answer,
// no TLS handshake) or speaks garbage, and builders for replies no honest
// server sends (lying lengths, chunked bodies with trailers, unasked codings).

#include <string>
#include <thread>
#include <vector>

#include "http_bytes.h"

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

// The bytes in gzip and in zlib ("deflate") form.
std::string Gzip(const std::string& bytes);
std::string Deflate(const std::string& bytes);

}  // namespace melvara::test
