/*
 * Starts a fixed set of named loopback fixtures when it is built and keeps them running as long as
 * it lives. First comes an HTTP site with several routes; TLS fronts then forward to that site's
 * port, each with a different certificate. Accepting servers, a full backlog and raw servers with
 * canned or trickled replies follow, plus one unused port. Add records each port under its name
 * and keeps the server.
 */
#include "fixture_catalog.h"

#include <httplib.h>

#include <memory>
#include <utility>

#include "fixture_servers.h"
#include "hostile_server.h"
#include "loopback_server.h"
#include "raw_server.h"

namespace melvara::test {

namespace {

// The trickle interval in milliseconds passed to StartRaw.
constexpr int kTrickleMs = 20;

HostedServer StartSite() {
    auto site = std::make_shared<LoopbackServer>();
    auto& server = site->server();
    server.Get("/song.mp3", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(CatalogSongBytes(), "audio/mpeg");
    });
    // The captured digits are echoed, so "/down/42.htm" answers "page 42".
    server.Get(R"(/down/(\d+)\.htm)",
               [](const httplib::Request& request, httplib::Response& response) {
                   response.set_content("page " + request.matches[1].str(), "text/plain");
               });
    server.Get("/utf8.htm", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "</head><body>歌曲下载</body></html>",
            "text/html");
    });
    server.Get("/gbk.htm", [](const httplib::Request&, httplib::Response& response) {
        // 歌曲下载 in code page 936
        response.set_content(
            "<html><head><meta charset=\"gbk\"></head><body>\xB8\xE8\xC7\xFA\xCF\xC2\xD4\xD8"
            "</body></html>",
            "text/html");
    });
    server.Get("/plain", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain", "text/plain");
    });
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/plain");
    });
    // Sets a cookie on a redirect response, so the header arrives before the client follows the
    // redirect to /plain.
    server.Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=secret; path=/");
        response.set_redirect("/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("gone", "text/plain");
    });
    site->Start();
    // The shared pointer keeps the site alive after this function returns; the other two members
    // stay empty.
    return {site, site->Port(), {}, {}};
}

}  // namespace

// The bytes follow a pattern instead of being all zero: byte i is i*7 mod 256, so byte 40 is
// 280-256 = 24. Because 7 is odd, each 256-byte block holds every byte value once.
std::string CatalogSongBytes() {
    std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 256);
    }
    return bytes;
}

FixtureCatalog::FixtureCatalog() {
    // The site starts first because every TLS front needs its port.
    HostedServer site = StartSite();
    const int sitePort = site.port;
    Add("SITE_HTTP", std::move(site));
    for (const auto& [name, certificate] :
         std::vector<std::pair<std::string, std::string>>{{"SITE_HTTPS", "trusted"},
                                                          {"SELF_SIGNED_HTTPS", "self-signed"},
                                                          {"EXPIRED_HTTPS", "expired"},
                                                          {"WRONG_HOST_HTTPS", "wrong-host"},
                                                          {"UNKNOWN_CA_HTTPS", "unknown-ca"}}) {
        // The optional results are dereferenced without a check, so each certificate and mode name
        // here must be one the start functions recognise.
        Add(name, *StartTlsFront(certificate, sitePort));
    }
    Add("NO_TLS", *StartAccepting("garbage"));
    Add("SILENT", *StartAccepting("silent"));
    Add("FULL_BACKLOG", StartFullBacklog());

    const std::string song = CatalogSongBytes();
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                             std::to_string(song.size()) + "\r\n\r\n";
    // The header is the canned reply and the song is trickled. TRICKLE_HEAD leaves the canned
    // reply empty and trickles the header and the song together.
    Add("TRICKLE_BODY", StartRaw({{head}}, {song, kTrickleMs}));
    Add("TRICKLE_HEAD", StartRaw({{""}}, {head + song, kTrickleMs}));
    Add("NEVER_ANSWERS", StartRaw({{"", CannedReply::Then::Stall}}));
    // The header promises 4096 bytes, but only the first 600 are sent before the server stalls.
    Add("SILENT_MID_BODY", StartRaw({{head + song.substr(0, 600), CannedReply::Then::Stall}}));
    Add("LYING_LENGTH", StartRaw({{LyingLengthReply("", "short body", 1000)}}));
    // The two Content-Length values disagree, and the body is 4 bytes long.
    Add("DUPLICATE_LENGTH",
        StartRaw({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 9\r\n\r\nbody"}}));
    Add("CHUNKED_TRAILERS",
        StartRaw({{ChunkedReply("200 OK", "Trailer: X-Checksum\r\n", {"chu", "nked ", "body"},
                                "X-Checksum: 1\r\n")}}));
    Add("GZIP", StartRaw({{Reply("200 OK", "Content-Encoding: gzip\r\n", Gzip("gzip body"))}}));
    Add("DEFLATE",
        StartRaw({{Reply("200 OK", "Content-Encoding: deflate\r\n", Deflate("deflate body"))}}));
    Add("FOLDED_HEADERS",
        StartRaw({{Reply("200 OK", "X-Folded: one\r\n two\r\n\tthree\r\n", "folded")}}));
    // No server is kept, only a port from UnusedPort.
    Add("UNUSED", {nullptr, UnusedPort(), {}, {}});
}

// A repeated name would overwrite the port under that name, while both servers would stay alive in
// servers_.
void FixtureCatalog::Add(const std::string& name, HostedServer server) {
    ports_[name] = server.port;
    servers_.push_back(std::move(server));
}

}  // namespace melvara::test
