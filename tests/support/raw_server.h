#pragma once

// A loopback server on 127.0.0.1 (port 0) that replays canned bytes and records
// the exact bytes of every request, for byte-exact header checks and for
// responses no well-behaved server would give: cut bodies, silence, drops.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_bytes.h"

namespace melvara::test {

class RawServer {
  public:
    // Request n gets reply n; the last reply answers every later request.
    explicit RawServer(std::vector<CannedReply> replies, Trickle trickle = {});
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path = "/") const;

    // The requests so far, each exactly as it arrived (head and body).
    std::vector<std::string> Requests() const;
    // Ends every stalled connection.
    void Release();

  private:
    void Run();
    void Wake();
    bool Stopping() const;
    void SendTrickle(int fd) const;

    std::vector<CannedReply> replies_;
    Trickle trickle_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    bool stop_ = false;
    bool release_ = false;
    std::thread thread_;
};

// A loopback port on which nothing listens (connections are refused).
int UnusedPort();

// A loopback port whose accept queue is full and never drained: a new
// connection neither completes nor is refused, so connecting times out.
class FullBacklogPort {
  public:
    FullBacklogPort();
    ~FullBacklogPort();
    FullBacklogPort(const FullBacklogPort&) = delete;
    FullBacklogPort& operator=(const FullBacklogPort&) = delete;

    int Port() const { return port_; }

  private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

}  // namespace melvara::test
