// The three fetches (song, request object, WinHttp) against hostile loopback
// servers: bad certificates, trickles, silence, oversized pages. Limits are
// shortened through each fetch's own parameters so every case ends in seconds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/request_object_fetch.h"
#include "http/song_fetch.h"
#include "http/winhttp_fetch.h"
#ifdef _WIN32
#include "remote_servers.h"
#else
#include "hostile_server.h"
#include "loopback_server.h"
#include "raw_server.h"
#include "test_certificates.h"
#endif

namespace melvara::http {
namespace {

using test::AcceptingServer;
using test::CannedReply;
using test::RawServer;

// Every successful and trickled case serves this body. Its size, 4 header bytes plus 4000 filler
// bytes (4004 in all), goes into the Content-Length of the stall cases.
const std::string kAudio = "ID3\x04" + std::string(4000, '\x55');
// Handed to all three clients as their stall limit, 1024 bytes per 1 second. With it, a transfer
// that slows down fails within seconds rather than after each fetch's own, longer limit.
constexpr platform::StallLimit kShortStall{1024, 1};

// A common result shape, so that RunCases can judge three fetches with different return types the
// same way. The error starts as Other, so a fetch that never writes it cannot pass for success.
struct Outcome {
    FetchError error = FetchError::Other;
    bool gotBytes = false;  // the sink, the body or the page saw anything
};

// The name is used for more than the trace. RunCases compares it with "request object" to pick
// that client's expectation, so renaming that entry silently drops the override.
struct Client {
    const char* name;
    std::function<Outcome(const std::string& url)> fetch;
};

// The list is built once, as a function-local static, and shared by every case. Each wrapper gives
// its fetch a one-second time-out: 1000 ms for FetchSong, 1 second for the other two.
const std::vector<Client>& Clients() {
    static const std::vector<Client> clients = {
        {"song",
         [](const std::string& url) {
             Outcome outcome;
             const SongFetchCallbacks callbacks{.sink =
                                                    [&](std::span<const std::uint8_t>) {
                                                        // Any chunk that reaches the sink counts as received
                                                        // data, however small.
                                                        outcome.gotBytes = true;
                                                        return true;
                                                    },
                                                .progress = nullptr};
             // Only the error is kept from FetchSong's result. The song's bytes are seen only
             // through the sink above.
             outcome.error = FetchSong(url, callbacks,
                                       {.stallBytes = kShortStall.bytes,
                                        .stallSeconds = kShortStall.seconds,
                                        .timeoutMs = 1000})
                                 .error;
             return outcome;
         }},
        {"request object",
         [](const std::string& url) {
             Outcome outcome;
             const Bytes body = FetchWithRequestObject(
                 url, {.timeoutSeconds = 1, .stallLimit = kShortStall, .error = &outcome.error});
             // The page fetches return the data itself, so an empty result is the only sign that
             // nothing arrived.
             outcome.gotBytes = !body.empty();
             return outcome;
         }},
        {"winhttp",
         [](const std::string& url) {
             Outcome outcome;
             const Text page = FetchWithWinHttp(
                 url, {.timeoutSeconds = 1, .stallLimit = kShortStall, .error = &outcome.error});
             outcome.gotBytes = !page.empty();
             return outcome;
         }},
    };
    return clients;
}

// A server kept alive for one case, and the address to fetch from it.
struct Site {
    // A shared_ptr<void> made from make_shared of any server type still destroys that type
    // correctly. One Site can therefore keep any kind of server alive until the case ends.
    std::shared_ptr<void> server;
    std::string url;
};

#ifdef _WIN32
// Under wine the TLS server is a front in the fixture host, named "localhost"
// (the only name that resolves there); the prefix trusts all but "unknown-ca".
Site TlsSite(const std::string& certificate) {
    // The backend is declared before the front, so it is built first and its port already exists
    // when the front's constructor reads it. Swapping the two members would hand the front an
    // unbuilt server.
    struct Fronted {
        RawServer backend{{{test::Reply("200 OK", "Content-Type: audio/mpeg\r\n", kAudio),
                            CannedReply::Then::KeepOpen}}};
        test::TlsFront front;
        explicit Fronted(const std::string& certificate) : front(certificate, backend.Port()) {}
    };
    auto server = std::make_shared<Fronted>(certificate);
    return {server, server->front.Url("/song.mp3")};
}
#else
// The host only changes the name written into the URL. The "wrong host" case therefore reaches the
// same local server, under a name its certificate is expected to refuse.
Site TlsSite(const tools::CertificateFiles& certificates, const std::string& host) {
    auto server = std::make_shared<test::LoopbackServer>(certificates);
    server->server().Get("/song.mp3", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAudio, "audio/mpeg");
    });
    // The route is registered before Start, so the first request already finds it.
    server->Start();
    return {server, server->Url("/song.mp3", host)};
}
#endif

// The URL uses the https scheme, so every client attempts a TLS handshake. Depending on the mode,
// the server then answers with garbage and closes, or stays silent.
Site Accepting(AcceptingServer::Mode mode) {
    auto server = std::make_shared<AcceptingServer>(mode);
    return {server, server->Url("https")};
}

// The replies are served in the order given. With the default empty trickle, each reply's bytes
// are written as they are, with no slowing.
Site Raw(std::vector<CannedReply> replies, test::Trickle trickle = {}) {
    auto server = std::make_shared<RawServer>(std::move(replies), std::move(trickle));
    return {server, server->Url("/song.mp3")};
}

struct Case {
    const char* name;
    std::function<Site()> site;
    FetchError expected;
    std::optional<FetchError> expectedOfRequestObject = std::nullopt;  // where it differs
};

// wine reports a TLS handshake that never ends as a failed secure channel,
// which is a refused certificate everywhere else. The system's request object
// ignores its time-outs there, and the watch on it sees only a response that
// never began.
#ifdef _WIN32
constexpr FetchError kHandshakeTimeOut = FetchError::CertificateRejected;
constexpr FetchError kHandshakeTimeOutOfRequestObject = FetchError::Stalled;
#else
constexpr FetchError kHandshakeTimeOut = FetchError::CannotConnect;
constexpr FetchError kHandshakeTimeOutOfRequestObject = FetchError::CannotConnect;
#endif

// Each case is run against each client, and every run builds a fresh Site, so no connection or
// server state carries over from one client to the next. The site is destroyed at the end of its
// loop pass. When failuresGetNoBytes is false, a failed fetch may still have delivered some bytes;
// "silent mid-body" sends 600 bytes before stalling.
void RunCases(const std::vector<Case>& cases, bool failuresGetNoBytes) {
#ifndef _WIN32
    // The test CA must be trusted before any fetch, or the two "trusted" certificate cases would
    // be refused as well.
    test::TrustTestCa();
#endif
    for (const Case& c : cases) {
        for (const Client& client : Clients()) {
            SCOPED_TRACE(std::string(c.name) + " / " + client.name);
            const Site site = c.site();
            const Outcome outcome = client.fetch(site.url);
            // Worked example: "never finishes TLS" under _WIN32 expects Stalled from the request
            // object and CertificateRejected from song and winhttp. Elsewhere both constants are
            // CannotConnect, so all three clients expect the same error.
            const FetchError expected =
                c.expectedOfRequestObject && std::string(client.name) == "request object"
                    ? *c.expectedOfRequestObject
                    : c.expected;
            EXPECT_EQ(outcome.error, expected);
            // A success must also have delivered data; an empty body with error None fails the
            // case.
            if (expected == FetchError::None) {
                EXPECT_TRUE(outcome.gotBytes);
            } else if (failuresGetNoBytes) {
                EXPECT_FALSE(outcome.gotBytes);
            }
        }
    }
}

// "no TLS at all" is also expected as CertificateRejected: a server that answers the handshake
// with garbage counts the same as a refused certificate.
TEST(HostileFetchTest, EveryFetchRefusesEveryBadCertificate) {
#ifdef _WIN32
    RunCases(
        {
            {"trusted CA", [] { return TlsSite("trusted"); }, FetchError::None},
            {"trusted self-signed", [] { return TlsSite("self-signed"); }, FetchError::None},
            {"expired", [] { return TlsSite("expired"); }, FetchError::CertificateRejected},
            {"wrong host", [] { return TlsSite("wrong-host"); }, FetchError::CertificateRejected},
            {"unknown CA", [] { return TlsSite("unknown-ca"); }, FetchError::CertificateRejected},
            {"no TLS at all", [] { return Accepting(AcceptingServer::Mode::GarbageClose); },
             FetchError::CertificateRejected},
        },
        true);
#else
    RunCases(
        {
            {"trusted CA", [] { return TlsSite(test::TestCertificates(), "127.0.0.1"); },
             FetchError::None},
            {"trusted self-signed",
             [] { return TlsSite(test::TrustedSelfSignedCertificates(), "127.0.0.1"); },
             FetchError::None},
            {"expired", [] { return TlsSite(test::ExpiredCertificates(), "127.0.0.1"); },
             FetchError::CertificateRejected},
            {"wrong host", [] { return TlsSite(test::TestCertificates(), "wrong.host.localhost"); },
             FetchError::CertificateRejected},
            {"unknown CA", [] { return TlsSite(test::UntrustedCertificates(), "127.0.0.1"); },
             FetchError::CertificateRejected},
            {"no TLS at all", [] { return Accepting(AcceptingServer::Mode::GarbageClose); },
             FetchError::CertificateRejected},
        },
        true);
#endif
}

TEST(HostileFetchTest, NoServerHoldsAFetchForLong) {
    // With kAudio at 4004 bytes, this head announces "Content-Length: 4004". A fetch therefore
    // knows the body is unfinished while the trickle is still running.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                             std::to_string(kAudio.size()) + "\r\n\r\n";
    RunCases(
        {
            {"trickled body",
             [&] {
                 // The head is sent whole at once; only the body is trickled, so the stall check
                 // must also work after the response has begun.
                 return Raw({{head}}, {kAudio, 20});
             },
             FetchError::Stalled},
            {"trickled head",
             [&] {
                 // The canned reply is empty and the whole response, head included, is trickled.
                 // The stall check must therefore hold before any header is complete.
                 return Raw({{""}}, {head + kAudio, 20});
             },
             FetchError::Stalled},
            {"never answers",
             [] {
                 // The connection is accepted, but not one byte is sent.
                 return Raw({{"", CannedReply::Then::Stall}});
             },
             FetchError::Stalled},
            {"silent mid-body",
             [&] {
                 // Only the first 600 of the 4004 announced bytes are sent, then nothing more.
                 // Some data may already have reached a client, which is why RunCases is told not
                 // to check gotBytes on failure here.
                 return Raw({{head + kAudio.substr(0, 600), CannedReply::Then::Stall}});
             },
             FetchError::Stalled},
            {"never finishes TLS", [] { return Accepting(AcceptingServer::Mode::Silent); },
             kHandshakeTimeOut, kHandshakeTimeOutOfRequestObject},
        },
        false);
}

// A body announced over the cap fails before any of it is waited for.
void ExpectPageTooLarge(const RawServer& server) {
    // The status starts at -1 and the status text starts empty. The checks that they become 0 and
    // the 713 message therefore prove that each fetch wrote them itself.
    FetchError error = FetchError::None;
    int status = -1;
    EXPECT_TRUE(
        FetchWithRequestObject(server.Url(), {.statusCode = &status, .error = &error}).empty());
    EXPECT_EQ(error, FetchError::TooLarge);
    EXPECT_EQ(status, 0);

    Text statusText;
    error = FetchError::None;
    EXPECT_EQ(FetchWithWinHttp(server.Url(), {.statusText = &statusText, .error = &error}), "");
    EXPECT_EQ(error, FetchError::TooLarge);
    EXPECT_EQ(statusText, WinHttpFetchMessage(713));
}

TEST(HostileFetchTest, PagesOverTheCapFail) {
    {
        // Nothing follows the announced length, so a TooLarge error can only come from that
        // header. Waiting for the body would end in a stall or a time-out, not TooLarge.
        SCOPED_TRACE("announced, then nothing sent");
        const RawServer server(
            {{"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", CannedReply::Then::Stall}});
        ExpectPageTooLarge(server);
    }
    SCOPED_TRACE("one byte over in chunks");
    // The reply is default-constructed and only its bytes are set, so every other field keeps its
    // default.
    std::vector<CannedReply> replies(1);
    {
        // There are 64 chunks of 1,048,576 bytes plus "!": 67,108,865 bytes in all. That is the
        // same length the first case announces, but sent chunked, so the cap has to be noticed
        // while reading.
        std::vector<std::string> chunks(64, std::string(std::size_t{1} << 20, 'x'));
        chunks.emplace_back("!");
        replies[0].bytes = test::ChunkedReply("200 OK", "", chunks);
    }
    const RawServer server(std::move(replies));
    ExpectPageTooLarge(server);
}

// A length past any 64-bit number is over every cap; read as no length at
// all, the page that the close cut short would pass for a whole one.
TEST(HostileFetchTest, ALengthPastAnyNumberIsNoWholePage) {
    // The first length is 2^64, one past the largest unsigned 64-bit value. The second pads a
    // 20-digit value with leading zeros, so dropping the zeros still leaves a number past 64 bits.
    // Both replies carry a 4-byte page, and the tests only require that some error is reported.
    for (const std::string length :
         {"18446744073709551616", "000000000000000000000099999999999999999999"}) {
        SCOPED_TRACE(length);
        const RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\npage"}});
        FetchError error = FetchError::None;
        EXPECT_TRUE(FetchWithRequestObject(server.Url(), {.error = &error}).empty());
        EXPECT_NE(error, FetchError::None);
        error = FetchError::None;
        EXPECT_EQ(FetchWithWinHttp(server.Url(), {.error = &error}), "");
        EXPECT_NE(error, FetchError::None);
    }
}

TEST(HostileFetchTest, PageFetchesSayWhyTheyFailed) {
    // Kept open: wine takes a pooled connection the server has closed for a
    // broken request instead of opening another, and each server is asked twice.
    RawServer missing({{test::Reply("404 Not Found", "", "gone"), CannedReply::Then::KeepOpen}});
    RawServer fine({{test::Reply("200 OK", "", "page"), CannedReply::Then::KeepOpen}});
    // No server listens on the unused port, so the connection is refused.
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/";
    const struct {
        std::string url;
        FetchError expected;
    } cases[] = {
        {fine.Url(), FetchError::None},
        {missing.Url(), FetchError::BadStatus},
        {refused, FetchError::CannotConnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The error is reset to Other before each call, so a None expectation holds only if the
        // fetch wrote None.
        FetchError error = FetchError::Other;
        FetchWithRequestObject(c.url, {.error = &error});
        EXPECT_EQ(error, c.expected);
        error = FetchError::Other;
        FetchWithWinHttp(c.url, {.error = &error});
        EXPECT_EQ(error, c.expected);
    }
}

}  // namespace
}  // namespace melvara::http
