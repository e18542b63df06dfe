/*
 * Serves a test music site over HTTPS on loopback: a home page, a playlist, one download page per
 * song and MP3 bodies, all drawn from a catalogue. DemoSite forwards to Impl. Impl::Start
 * validates the catalogue, loads certificates, configures and binds an httplib server, and runs
 * its accept loop on thread_. Each request is first counted by Record and then dispatched by
 * Serve. MP3 bodies are streamed through content providers that call WriteBodyPiece. It can pause
 * between pieces, stop at hold points until ReleaseHold, or end early for DropMidBody. stopMutex_
 * and stopSignal_ guard stopping_ and holdReleases_, and Stop wakes every waiting handler so the
 * server thread can be joined.
 */
#include "demo_site/demo_site.h"

#include "demo_site/mp3_body.h"
#include "demo_site/site_pages.h"
#include "local_ca/openssl_handles.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace melvara::tools {
namespace {

// Each body piece is at most this size; chunkDelay applies before every piece but the first.
constexpr std::size_t kChunkSize = 64 * 1024;
// Enough to look at what arrived; a benchmark run would otherwise grow this without end.

enum class PathKind { Home, Playlist, DownloadPage, Mp3, Other };

// The exact paths are tested before the prefixes, and "/mp3/" also takes "/mp3/alt/" paths.
PathKind KindOf(const std::string& path) {
    if (path == "/" || path == "/index.htm") {
        return PathKind::Home;
    }
    if (path == kPlaylistPath) {
        return PathKind::Playlist;
    }
    if (path.rfind("/down/", 0) == 0) {
        return PathKind::DownloadPage;
    }
    if (path.rfind("/mp3/", 0) == 0) {
        return PathKind::Mp3;
    }
    return PathKind::Other;
}

// "/prefix" + ID + ".suffix" → ID, or "" when path has another shape.
std::string IdBetween(const std::string& path, const std::string& prefix,
                      const std::string& suffix) {
    // For example "/down/lg20301.htm" gives "lg20301". The length test means a path made only of
    // prefix and suffix yields an empty id.
    if (path.size() <= prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

void NotFound(httplib::Response& response) {
    response.status = 404;
    response.set_content(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>404</title></head>"
        "<body><p>页面不存在</p></body></html>\n",
        "text/html; charset=utf-8");
}

}  // namespace

class DemoSite::Impl {
  public:
    // Maps each id to its catalogue index. On a duplicate, emplace keeps the first, and Start
    // rejects such a catalogue anyway.
    explicit Impl(DemoSiteOptions options) : options_(std::move(options)) {
        for (std::size_t i = 0; i < options_.catalogue.size(); ++i) {
            byId_.emplace(options_.catalogue[i].id, i);
        }
    }

    // Stopping here joins thread_ before the members it uses are destroyed; destroying a joinable
    // std::thread would call std::terminate.
    ~Impl() { Stop(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Start();
    void Stop();

    const DemoSiteOptions& options() const { return options_; }
    int port() const { return port_; }
    const std::filesystem::path& caFile() const { return caFile_; }

    RequestCounts Counts() const {
        const std::lock_guard lock(recordMutex_);
        return counts_;
    }
    // Releases are counted, not just signalled, so a release sent before a response reaches its
    // hold is not lost, and each one lets exactly one wait past one hold.
    void ReleaseHold(const std::string& songId) {
        {
            const std::lock_guard lock(stopMutex_);
            ++holdReleases_[songId];
        }
        stopSignal_.notify_all();
    }

    std::size_t RequestsFor(const std::string& path) const {
        const std::lock_guard lock(recordMutex_);
        const auto found = perPath_.find(path);
        return found == perPath_.end() ? 0 : found->second;
    }

    // Uses the bound port, which is -1 before Start succeeds.
    std::string Origin(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(port_);
    }

  private:
    void Record(const httplib::Request& request);
    void Serve(const httplib::Request& request, httplib::Response& response);
    void ServeDownloadPage(const std::string& path, httplib::Response& response);
    void ServeMp3(const std::string& path, httplib::Response& response);
    // Waits for delay; false when the site is being stopped meanwhile.
    bool Pause(std::chrono::milliseconds delay);
    // Waits for a ReleaseHold of the song and takes it; false when the site is
    // being stopped.
    bool AwaitRelease(const std::string& songId);
    // Serves the next piece of song's body at offset (at most length bytes):
    // waits where the song says, then writes. passedHolds counts the hold
    // points this response has got past.
    bool WriteBodyPiece(const Song& song, bool alternative, std::size_t end, std::size_t offset,
                        std::size_t length, std::size_t& passedHolds, httplib::DataSink& sink);

    // Content providers keep references to Songs in options_.catalogue, so the catalogue must not
    // change while the site runs.
    DemoSiteOptions options_;
    std::map<std::string, std::size_t> byId_;
    // Set only when certificates come from a directory; stays empty when they are generated.
    std::filesystem::path caFile_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    // Set by the server thread when listen_after_bind returns, so Start's wait loop also ends if
    // listening fails at once.
    std::atomic<bool> listenEnded_{false};
    int port_ = -1;
    // Set before validation, so a Start that threw cannot be retried on the same object.
    bool started_ = false;

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    // Written under stopMutex_, so a waiter checking its predicate either sees it set or is
    // already waiting when notify_all runs.
    std::atomic<bool> stopping_{false};
    std::map<std::string, std::size_t> holdReleases_;  // by song id; guarded by stopMutex_

    // Mutable, so the const Counts and RequestsFor can lock it.
    mutable std::mutex recordMutex_;
    RequestCounts counts_;
    std::map<std::string, std::size_t> perPath_;
};

void DemoSite::Impl::Start() {
    if (started_) {
        throw DemoSiteError("demo site: already started");
    }
    started_ = true;
    // The catalogue is checked before any certificate or socket work.
    if (const std::string problem = CatalogueProblem(options_.catalogue); !problem.empty()) {
        throw DemoSiteError("demo site: " + problem);
    }

    CertificatePems pems;
    // No directory means fresh certificates without a CA file on disk; with a directory,
    // EnsureCertificates creates them if needed and ReadCertificates then loads them.
    if (options_.certificateDir.empty()) {
        pems = GenerateCertificates();
    } else {
        caFile_ = EnsureCertificates(options_.certificateDir).caCertificate;
        pems = ReadCertificates(options_.certificateDir);
    }
    const X509Ptr certificate = LoadCertificatePem(pems.serverCertificate);
    const PkeyPtr key = LoadPrivateKeyPem(pems.serverKey);
    if (!certificate || !key) {
        throw DemoSiteError("demo site: unreadable server certificate or key");
    }
    // The server takes its own references to both.
    server_ = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!server_->is_valid()) {
        throw DemoSiteError("demo site: TLS set-up failed");
    }

    // At least one worker, even when serverThreads is 0.
    const std::size_t threads = std::max<std::size_t>(options_.serverThreads, 1);
    // httplib owns the queue it is handed and deletes it when listening ends.
    server_->new_task_queue = [threads] {
        return std::make_unique<httplib::ThreadPool>(threads).release();
    };
    // Idle keep-alive connections would hold Stop() up for the default five seconds.
    server_->set_keep_alive_timeout(1);
    // Small pages answer in one write; without this each waits for a delayed ACK.
    server_->set_tcp_nodelay(true);
    // httplib's default also sets SO_REUSEPORT, which would let a second site share the
    // port silently instead of failing to start.
    server_->set_socket_options([](int socket) {
        // Only SO_REUSEADDR, so a port already in use makes binding fail.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });
    // The handler returns Unhandled, so routing continues to the GET handler after every request
    // has been counted, including those that end in 404.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        Record(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // ".*" sends every GET path to Serve, which does its own dispatch.
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request, response);
    });

    // bind_to_any_port returns the chosen port, or a negative value on failure; bind_to_port
    // returns a bool, so on failure port_ stays -1 and the check below throws.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bindAddress);
    } else if (server_->bind_to_port(options_.bindAddress, options_.port)) {
        port_ = options_.port;
    }
    if (port_ <= 0) {
        throw DemoSiteError("demo site: cannot listen on " + options_.bindAddress + " port " +
                            std::to_string(options_.port));
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // stop() only reaches a server whose accept loop has begun.
    while (!server_->is_running() && !listenEnded_) {
        std::this_thread::yield();
    }
}

void DemoSite::Impl::Stop() {
    {
        // Setting the flag under the lock keeps a waiter from checking it just before the notify
        // and then sleeping through it.
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    // Not joinable if Start never launched the thread or Stop already ran, so a second Stop only
    // sets the flag again.
    if (thread_.joinable()) {
        // Handlers blocked in Pause or AwaitRelease were already woken above, so their responses
        // end and the server's workers can finish.
        server_->stop();
        thread_.join();
    }
}

bool DemoSite::Impl::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(stopMutex_);
    // A zero delay does not wait; the result only reports whether the site is stopping.
    if (delay.count() > 0) {
        stopSignal_.wait_for(lock, delay, [this] { return stopping_.load(); });
    }
    return !stopping_.load();
}

bool DemoSite::Impl::AwaitRelease(const std::string& songId) {
    std::unique_lock lock(stopMutex_);
    // operator[] creates a zero count on first use. std::map nodes do not move when other songs'
    // entries are added, so the reference stays valid while waiting.
    std::size_t& releases = holdReleases_[songId];
    stopSignal_.wait(lock, [this, &releases] { return stopping_.load() || releases > 0; });
    if (stopping_.load()) {
        return false;
    }
    --releases;
    return true;
}

bool DemoSite::Impl::WriteBodyPiece(const Song& song, bool alternative, std::size_t end,
                                    std::size_t offset, std::size_t length,
                                    std::size_t& passedHolds, httplib::DataSink& sink) {
    // Returning false makes httplib close the connection: a truncated body.
    if (offset >= end) {
        // With DropMidBody, end is below the announced size, so the body stops here. For mp3Size
        // 262144 and no dropAfterBytes, end is 131072, and the third call, at offset 131072, ends
        // the connection.
        return false;
    }
    if (!Pause(offset > 0 ? song.chunkDelay : std::chrono::milliseconds(0))) {
        return false;
    }
    // Several holds at one offset each need their own release.
    while (passedHolds < song.holdsAt.size() && offset >= song.holdsAt[passedHolds]) {
        if (!AwaitRelease(song.id)) {
            return false;
        }
        ++passedHolds;
    }
    // A piece never runs past the next hold, so the client sees exactly the
    // bytes before it.
    const std::size_t limit =
        passedHolds < song.holdsAt.size() ? std::min(end, song.holdsAt[passedHolds]) : end;
    // Example: a hold at 100000 and offset 65536 give min(length, 65536, 34464) = 34464 bytes. The
    // next call starts at 100000 and waits for a release.
    const std::size_t count = std::min({length, kChunkSize, limit - offset});
    std::string chunk(count, '\0');
    FillMp3Bytes(song, alternative, offset, chunk.data(), count);
    // A failed write, such as a client that has gone, ends the body as well.
    return sink.write(chunk.data(), chunk.size());
}

void DemoSite::Impl::Record(const httplib::Request& request) {
    const std::lock_guard lock(recordMutex_);
    switch (KindOf(request.path)) {
        case PathKind::Home:
            ++counts_.home;
            break;
        case PathKind::Playlist:
            ++counts_.playlist;
            break;
        case PathKind::DownloadPage:
            ++counts_.downloadPages;
            break;
        case PathKind::Mp3:
            ++counts_.mp3s;
            break;
        case PathKind::Other:
            ++counts_.other;
            break;
    }
    // Keyed by the exact path, so RequestsFor must be asked with the same spelling.
    ++perPath_[request.path];
}

void DemoSite::Impl::Serve(const httplib::Request& request, httplib::Response& response) {
    switch (KindOf(request.path)) {
        case PathKind::Home:
            // The home page is always UTF-8, whatever the catalogue says.
            response.set_content(RenderHomePage(), HtmlContentType(PageEncoding::Utf8));
            return;
        case PathKind::Playlist:
            response.set_content(RenderPlaylistPage(options_.catalogue, options_.playlistEncoding,
                                                    options_.extraPlaylistHtml),
                                 HtmlContentType(options_.playlistEncoding));
            return;
        case PathKind::DownloadPage:
            ServeDownloadPage(request.path, response);
            return;
        case PathKind::Mp3:
            ServeMp3(request.path, response);
            return;
        case PathKind::Other:
            NotFound(response);
            return;
    }
}

void DemoSite::Impl::ServeDownloadPage(const std::string& path, httplib::Response& response) {
    const auto found = byId_.find(IdBetween(path, "/down/", ".htm"));
    // A known song whose downloadPageFound is false is answered exactly like an unknown id.
    if (found == byId_.end() || !options_.catalogue[found->second].downloadPageFound) {
        NotFound(response);
        return;
    }
    const Song& song = options_.catalogue[found->second];
    // The MP3 links point at mp3Host on this site's port.
    response.set_content(RenderDownloadPage(song, Origin(options_.mp3Host)),
                         HtmlContentType(song.pageEncoding));
}

void DemoSite::Impl::ServeMp3(const std::string& path, httplib::Response& response) {
    bool alternative = false;
    // "/mp3/alt/x.mp3" read with the plain prefix gives "alt/x", which no valid id can match, so
    // the lookup falls through to the alternative form.
    auto found = byId_.find(IdBetween(path, "/mp3/", ".mp3"));
    if (found == byId_.end()) {
        alternative = true;
        found = byId_.find(IdBetween(path, "/mp3/alt/", ".mp3"));
    }
    if (found == byId_.end()) {
        NotFound(response);
        return;
    }
    const Song& song = options_.catalogue[found->second];
    // The alternative address exists only for songs with two links.
    if (alternative && song.mp3Links < 2) {
        NotFound(response);
        return;
    }
    if (song.mp3 == Mp3Behaviour::NotFound) {
        NotFound(response);
        return;
    }
    // A stop during the first-byte delay answers 503 with no body.
    if (!Pause(song.firstByteDelay)) {
        response.status = 503;
        return;
    }
    const std::size_t size = song.mp3Size;
    // With size 0 the body is empty and no provider is installed; validation rules out holds on
    // such a song.
    if (size == 0) {
        response.set_content(std::string(), "audio/mpeg");
        return;
    }
    const std::size_t end =
        song.mp3 == Mp3Behaviour::DropMidBody ? song.dropAfterBytes.value_or(size / 2) : size;
    // Each response counts the hold points it has passed.
    auto passedHolds = std::make_shared<std::size_t>(0);
    if (song.chunked) {
        response.set_chunked_content_provider("audio/mpeg", [this, &song, alternative, end, size,
                                                             passedHolds](std::size_t offset,
                                                                          httplib::DataSink& sink) {
            // Past the full size the chunked body ends normally; with DropMidBody, WriteBodyPiece
            // has already returned false before offset gets this far.
            if (offset >= size) {
                sink.done();
                return true;
            }
            return WriteBodyPiece(song, alternative, end, offset, kChunkSize, *passedHolds, sink);
        });
        return;
    }
    // This form announces the full size up front, so a dropped body arrives shorter than its
    // Content-Length.
    response.set_content_provider(
        size, "audio/mpeg",
        [this, &song, alternative, end, passedHolds](std::size_t offset, std::size_t length,
                                                     httplib::DataSink& sink) {
            return WriteBodyPiece(song, alternative, end, offset, length, *passedHolds, sink);
        });
}

DemoSite::DemoSite(DemoSiteOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DemoSite::~DemoSite() = default;

void DemoSite::Start() {
    impl_->Start();
}

void DemoSite::Stop() {
    impl_->Stop();
}

int DemoSite::Port() const {
    return impl_->port();
}

// Host and port only, with no scheme, built from siteHost.
std::string DemoSite::SiteHost() const {
    return impl_->options().siteHost + ":" + std::to_string(impl_->port());
}

std::string DemoSite::PlaylistUrl() const {
    return impl_->Origin(impl_->options().siteHost) + kPlaylistPath;
}

std::string DemoSite::DownloadPageUrl(const std::string& songId) const {
    return impl_->Origin(impl_->options().siteHost) + DownloadPagePath(songId);
}

std::string DemoSite::Mp3Url(const std::string& songId, bool alternative) const {
    return impl_->Origin(impl_->options().mp3Host) + Mp3Path(songId, alternative);
}

// Empty when the certificates were generated instead of read from a directory.
std::filesystem::path DemoSite::CaFile() const {
    return impl_->caFile();
}

const std::vector<Song>& DemoSite::Catalogue() const {
    return impl_->options().catalogue;
}

RequestCounts DemoSite::Counts() const {
    return impl_->Counts();
}

void DemoSite::ReleaseHold(const std::string& songId) {
    impl_->ReleaseHold(songId);
}

std::size_t DemoSite::RequestsFor(const std::string& path) const {
    return impl_->RequestsFor(path);
}

}  // namespace melvara::tools
