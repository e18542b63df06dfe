#pragma once

// The loopback fixtures of tests/support for tests built for Windows: the same
// classes and calls as the Linux ones (raw_server.h, hostile_server.h), but each
// server runs in the fixture host, a Linux process, for as long as its object
// lives here. A table written against the Linux fixtures runs unchanged.

#include <string>
#include <vector>

#include "fixture_protocol.h"
#include "http_bytes.h"

namespace melvara::test {

// A server the fixture host runs; closed there when this object goes.
class RemoteServer {
  public:
    explicit RemoteServer(const FixtureMessage& start);
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    int Port() const { return port_; }

  protected:
    const std::string& Id() const { return id_; }

  private:
    std::string id_;
    int port_ = 0;
};

class RawServer : public RemoteServer {
  public:
    explicit RawServer(const std::vector<CannedReply>& replies, const Trickle& trickle = {});

    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path = "/") const;
    // The requests so far, each exactly as it arrived (head and body).
    std::vector<std::string> Requests() const;
    // Ends every stalled connection.
    void Release();
};

class AcceptingServer : public RemoteServer {
  public:
    enum class Mode {
        Silent,        // accept, read whatever comes, never write
        GarbageClose,  // answer every connection with plain text and close it
    };
    explicit AcceptingServer(Mode mode);

    // "<scheme>://127.0.0.1:<port>/".
    std::string Url(const std::string& scheme) const;
};

// HTTPS in front of another fixture's port. certificate: "trusted" (signed by
// the test CA), "self-signed" (trusted as it is), "expired", "wrong-host"
// (trusted, but for another name) or "unknown-ca".
class TlsFront : public RemoteServer {
  public:
    TlsFront(const std::string& certificate, int backendPort);

    // "https://<host>:<port>" followed by path. Under wine only "localhost"
    // both resolves and passes the name check.
    std::string Url(const std::string& path = "/", const std::string& host = "localhost") const;
};

// A loopback port whose accept queue is full: connecting times out.
class FullBacklogPort : public RemoteServer {
  public:
    FullBacklogPort();
};

// A loopback port on which nothing listens (connections are refused).
int UnusedPort();

// The bytes in gzip and in zlib ("deflate") form.
std::string Gzip(const std::string& bytes);
std::string Deflate(const std::string& bytes);

// The address of a catalog fixture (the MELVARA_FIXTURE_<name> ports): names
// ending in "_HTTPS" give "https://localhost:<port>", the others
// "http://127.0.0.1:<port>"; path follows.
std::string FixtureUrl(const std::string& name, const std::string& path = "/");

}  // namespace melvara::test
