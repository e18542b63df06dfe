/*
 * Terminates TLS on a loopback port and relays the plaintext to a backend port. The constructor
 * prepares an SSL_CTX capped at TLS 1.2 with the given chain and key, opens the listening socket
 * and a wake pipe, and then starts the acceptor thread. Each accepted client gets its own thread
 * running Serve, which completes the handshake, connects to the backend and copies bytes both
 * ways. Every blocking wait also polls the pipe's read end, so closing the write end in the
 * destructor ends all threads, which are joined before the descriptors and the context are
 * released.
 */
#include "tls_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "loopback_listen.h"

namespace melvara::test {

namespace {

struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslPtr = std::unique_ptr<SSL, SslDeleter>;

// Owns a descriptor and closes it on scope exit; a negative value is held but never closed.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Returns a connected descriptor or a negative value: -1 when connect fails, or socket's own
// result when no socket could be made.
int ConnectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and a zero return also counts as failure.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TlsFront::TlsFront(const tools::CertificateFiles& certificate, int backendPort)
    : backendPort_(backendPort) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        throw std::runtime_error("TLS front: context");
    }
    context_ =
        std::shared_ptr<void>(context, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.serverCertificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificate.serverKey.c_str(), SSL_FILETYPE_PEM) !=
            1) {
        throw std::runtime_error("TLS front: certificate");
    }
    listenFd_ = ListenOnLoopback(16, &port_);
    // The listening socket is closed by hand here, since the destructor does not run for a
    // constructor that throws.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("TLS front: pipe");
    }
    // Started last, once every descriptor that Accept and Serve read has been set up.
    acceptor_ = std::thread([this] { Accept(); });
}

TlsFront::~TlsFront() {
    ::close(wakeFds_[1]);  // every poll below sees the hang-up
    // The acceptor is joined first, so no thread is added to connections_ while the loop below
    // walks it without the mutex.
    acceptor_.join();
    for (auto& connection : connections_) {
        connection.join();
    }
    ::close(listenFd_);
    ::close(wakeFds_[0]);
}

void TlsFront::Accept() {
    AcceptUntilWoken(listenFd_, wakeFds_[0], [this](int fd) {
        // Each accepted descriptor goes to a new thread, and Serve's Fd owns it from then on.
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    });
}

// The server's side of the handshake, given up after 10 s of a silent client
// or as soon as the front stops.
bool TlsFront::Handshake(void* ssl, int clientFd) const {
    SSL* const session = static_cast<SSL*>(ssl);
    // Non-blocking mode makes SSL_accept return WANT_READ or WANT_WRITE instead of blocking, so
    // the wait can have a time limit and can watch the wake pipe.
    const int flags = ::fcntl(clientFd, F_GETFL);
    ::fcntl(clientFd, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int rc = SSL_accept(session);
        if (rc == 1) {
            break;
        }
        const int error = SSL_get_error(session, rc);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            ERR_clear_error();
            return false;
        }
        // The remaining time is counted in whole milliseconds: 3.2 s into the handshake leaves
        // 6800, which becomes the poll timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd fds[] = {
            {wakeFds_[0], POLLIN, 0},
            {clientFd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0}};
        // Gives up when the deadline has passed, when poll times out or fails, or when the wake
        // pipe shows any event.
        if (left <= 0 || ::poll(fds, 2, static_cast<int>(left)) <= 0 || fds[0].revents != 0) {
            return false;
        }
    }
    ::fcntl(clientFd, F_SETFL, flags);
    return true;
}

// One client: the handshake, then both directions until either side closes or
// the front stops.
void TlsFront::Serve(int clientFd) {
    const Fd client(clientFd);
    SslPtr ssl(SSL_new(static_cast<SSL_CTX*>(context_.get())));
    if (!ssl || SSL_set_fd(ssl.get(), clientFd) != 1 || !Handshake(ssl.get(), clientFd)) {
        return;
    }
    const Fd backend(ConnectToLoopback(backendPort_));
    if (backend.get() < 0) {
        return;
    }
    char buffer[16384];
    for (;;) {
        // Records already decrypted sit in the SSL buffer where poll cannot see them, so they are
        // read before waiting again.
        if (SSL_pending(ssl.get()) == 0) {
            pollfd fds[] = {
                {wakeFds_[0], POLLIN, 0}, {clientFd, POLLIN, 0}, {backend.get(), POLLIN, 0}};
            // A failed poll, such as one interrupted by a signal, is retried.
            if (::poll(fds, 3, -1) < 0) {
                continue;
            }
            if (fds[0].revents != 0) {
                return;
            }
            // Backend data is handled before client data in each round. End of stream from the
            // backend sends a TLS close_notify to the client.
            if (fds[2].revents != 0) {
                const ssize_t n = ::recv(backend.get(), buffer, sizeof buffer, 0);
                if (n <= 0) {
                    SSL_shutdown(ssl.get());
                    return;
                }
                if (SSL_write(ssl.get(), buffer, static_cast<int>(n)) <= 0) {
                    return;
                }
                continue;
            }
            // SSL_read is reached only when the client socket reported data, a hang-up or an
            // error.
            if (fds[1].revents == 0) {
                continue;
            }
        }
        // The 16384-byte buffer matches the largest plaintext of one TLS record.
        const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        // When the client closes or fails, the backend is sent end of stream before both
        // descriptors close.
        if (n <= 0) {
            ERR_clear_error();
            ::shutdown(backend.get(), SHUT_WR);
            return;
        }
        if (!SendAll(backend.get(), buffer, static_cast<std::size_t>(n))) {
            return;
        }
    }
}

}  // namespace melvara::test
