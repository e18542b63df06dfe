#pragma once

// A TLS port on 127.0.0.1 (port 0) in front of a plain loopback server: each
// connection it accepts is decrypted and passed on to the server over a
// connection of its own, so any plain fixture (canned replies, stalls,
// trickles) can also be reached over HTTPS, with any certificate.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "local_ca/local_ca.h"

namespace melvara::test {

class TlsFront {
  public:
    TlsFront(const tools::CertificateFiles& certificate, int backendPort);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int Port() const { return port_; }

  private:
    void Accept();
    void Serve(int clientFd);

    std::shared_ptr<void> context_;  // SSL_CTX
    int backendPort_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace melvara::test
