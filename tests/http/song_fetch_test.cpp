/*
 * Drives FetchSong against a scripted local server and checks which replies count as a delivered
 * song. Only a 200 whose head passes and whose whole audio body arrives succeeds; every other
 * reply maps to one FetchError. Received turns SongFetchCallbacks into a record of the bytes,
 * pieces and progress the caller saw, so failure cases can assert that nothing reached the sink.
 * kChunkedEndChecked shifts the chunked expectations on Windows. Further tests cover the request
 * headers sent, links refused before any connection, a failing redirect target, and sinks that
 * refuse or throw.
 */
#include "http/song_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "http/song_checks.h"
#ifdef _WIN32
#include "remote_servers.h"
#else
#include "hostile_server.h"
#include "raw_server.h"
#endif

namespace melvara::http {
namespace {

using test::CannedReply;
using test::ChunkedReply;
using test::RawServer;
using test::Reply;

// Opens like an MP3 with a tag; long enough to pass the held start in pieces.
const std::string kAudio = "ID3\x04" + std::string(3000, '\x55') + "end";
// Ends in CRLF so it can be joined with other header lines in the header block given to Reply.
const std::string kAudioType = "Content-Type: audio/mpeg\r\n";

// Records what FetchSong hands to its callbacks. The lambdas from Callbacks capture this, so a
// Received must stay in place and outlive the fetch that uses them.
struct Received {
    std::string bytes;
    int pieces = 0;
    std::vector<std::uint64_t> progress;
    std::optional<std::uint64_t> lastTotal;

    // The sink returns true for every piece, so any failure seen with these callbacks comes from
    // the reply, not from the caller.
    SongFetchCallbacks Callbacks() {
        return {.sink =
                    [this](std::span<const std::uint8_t> piece) {
                        // Pieces are appended in arrival order. A success is checked by comparing
                        // the concatenation with kAudio, whatever chunking or coding carried it.
                        bytes.append(piece.begin(), piece.end());
                        // Counting calls lets failure cases assert that the sink got nothing, with
                        // pieces still 0.
                        ++pieces;
                        return true;
                    },
                .progress =
                    [this](std::uint64_t received, std::optional<std::uint64_t> total) {
                        // Every progress report is kept; the tests read the last one, which for a
                        // success must equal the decoded size.
                        progress.push_back(received);
                        // Only the latest total is kept; for a reply with Content-Length it is
                        // expected to equal kAudio.size(), 3007.
                        lastTotal = total;
                    }};
    }
};

// WinHttp hides the chunks, and wine reports a chunked body cut short as a
// whole one: there a plain chunked song is refused before its body, as one
// whose end could not be known. A content coding still marks its own end.
#ifdef _WIN32
constexpr bool kChunkedEndChecked = false;
#else
// Picks the expectations only for chunked replies without a content coding; the gzip chunked cases
// expect the same result on both systems.
constexpr bool kChunkedEndChecked = true;
#endif

// Small stall and timeout limits keep a stalled or cut-off reply from holding a case for long.
// maxBytes is the only limit the cases vary, lowered to 1000 for the cap tests.
SongFetchLimits ShortLimits(std::uint64_t maxBytes = kDefaultMaxSongBytes) {
    return {.maxBytes = maxBytes, .stallBytes = 1024, .stallSeconds = 2, .timeoutMs = 2000};
}

TEST(FetchSongTest, OnlyAWholeAudioBodyOfA200Succeeds) {
    // Each case scripts the replies the server sends in order (the redirect case has two), the
    // error expected and, when lowered, the byte cap.
    struct Case {
        const char* name;
        std::vector<CannedReply> replies;
        FetchError expected;
        std::uint64_t maxBytes = kDefaultMaxSongBytes;
        // For a failure: whether the sink may have seen bytes before it was known.
        bool sinkMayHaveBytes = false;
    };
    // The page is used both under its honest text/html type and under audio/mpeg, so the type
    // check and the sniffing of the body's start are exercised apart.
    const std::string html = "<!DOCTYPE html><html><body>Song not found, sorry</body></html>\n";
    // kAudio is 4 + 3000 + 3 = 3007 bytes. With maxBytes 1000, the announced length fails TooLarge
    // from the head, before the sink runs. The chunked cap case sends 900 then 2107 bytes, so the
    // cap is crossed only while reading, and the sink may already hold bytes. Dropping the last 8
    // bytes of a gzip stream removes its CRC and size trailer, so the stream never ends. Clashing
    // lengths, a length list, or neither length nor chunks all expect Incomplete rather than a
    // partial success.
    const Case cases[] = {
        {"length", {{Reply("200 OK", kAudioType, kAudio)}}, FetchError::None},
        {"chunked, trailers ignored",
         {{ChunkedReply("200 OK", kAudioType, {kAudio.substr(0, 100), kAudio.substr(100)},
                        "X-Sum: 1\r\nContent-Type: text/html\r\n")}},
         kChunkedEndChecked ? FetchError::None : FetchError::Incomplete},
        {"chunked gzip",
         {{ChunkedReply("200 OK", "Content-Encoding: gzip\r\n", {test::Gzip(kAudio)})}},
         FetchError::None},
        {"chunked gzip, never ended",
         {{ChunkedReply("200 OK", "Content-Encoding: gzip\r\n",
                        {test::Gzip(kAudio).substr(0, test::Gzip(kAudio).size() - 8)}, "", false)}},
         FetchError::Incomplete,
         kDefaultMaxSongBytes,
         true},
        {"gzip undone",
         {{Reply("200 OK", "Content-Encoding: gzip\r\n", test::Gzip(kAudio))}},
         FetchError::None},
        {"deflate undone",
         {{Reply("200 OK", "Content-Encoding: deflate\r\n", test::Deflate(kAudio))}},
         FetchError::None},
        {"redirected",
         {{Reply("302 Found", "Location: /real\r\n", "")}, {Reply("200 OK", "", kAudio)}},
         FetchError::None},
        {"gzip cut short",
         {{Reply("200 OK", "Content-Encoding: gzip\r\n",
                 test::Gzip(kAudio).substr(0, test::Gzip(kAudio).size() - 8))}},
         FetchError::Incomplete,
         kDefaultMaxSongBytes,
         true},
        {"deflate cut short",
         {{Reply("200 OK", "Content-Encoding: deflate\r\n",
                 test::Deflate(kAudio).substr(0, test::Deflate(kAudio).size() / 2))}},
         FetchError::Incomplete,
         kDefaultMaxSongBytes,
         true},
        {"bytes after the gzip stream",
         {{Reply("200 OK", "Content-Encoding: gzip\r\n", test::Gzip(kAudio) + "tail")}},
         FetchError::NotAudio,
         kDefaultMaxSongBytes,
         true},
        {"two codings",
         {{Reply("200 OK", "Content-Encoding: gzip, gzip\r\n", kAudio)}},
         FetchError::NotAudio},
        {"decodes to more than the cap",
         {{Reply("200 OK", "Content-Encoding: gzip\r\n", test::Gzip(kAudio))}},
         FetchError::TooLarge,
         1000,
         true},
        {"unknown coding",
         {{Reply("200 OK", "Content-Encoding: compress\r\n", kAudio)}},
         FetchError::NotAudio},
        {"two codings, one unknown",
         {{Reply("200 OK", "Content-Encoding: gzip, x-mystery\r\n", kAudio)}},
         FetchError::NotAudio},
        {"transfer coding",
         {{ChunkedReply("200 OK", "Transfer-Encoding: gzip\r\n", {test::Gzip(kAudio)})}},
         FetchError::NotAudio},
        {"lying length",
         {{test::LyingLengthReply(kAudioType, kAudio, kAudio.size() + 100)}},
         FetchError::Incomplete,
         kDefaultMaxSongBytes,
         true},
        {"chunked, never ended",
         {{ChunkedReply("200 OK", kAudioType, {kAudio}, "", false)}},
         FetchError::Incomplete,
         kDefaultMaxSongBytes,
         true},
        {"two lengths, the first shorter",
         {{Reply("200 OK", kAudioType + "Content-Length: 5\r\n", kAudio)}},
         FetchError::Incomplete},
        {"two lengths, the last shorter",
         {{"HTTP/1.1 200 OK\r\n" + kAudioType + "Content-Length: " + std::to_string(kAudio.size()) +
           "\r\nContent-Length: 5\r\n\r\n" + kAudio}},
         FetchError::Incomplete},
        {"length list",
         {{Reply("200 OK", "Content-Length: 5, 5\r\n", kAudio)}},
         FetchError::Incomplete},
        {"no length, no chunks",
         {{"HTTP/1.1 200 OK\r\n" + kAudioType + "\r\n" + kAudio}},
         FetchError::Incomplete},
        {"empty", {{Reply("200 OK", kAudioType, "")}}, FetchError::Incomplete},
        {"html page",
         {{Reply("200 OK", "Content-Type: text/html\r\n", html)}},
         FetchError::NotAudio},
        {"plain text",
         {{Reply("200 OK", "Content-Type: Text/Plain; charset=utf-8\r\n", kAudio)}},
         FetchError::NotAudio},
        {"folded plain text",
         {{Reply("200 OK", "Content-Type:\r\n text/plain\r\n", kAudio)}},
         FetchError::NotAudio},
        {"html body sent as audio", {{Reply("200 OK", kAudioType, html)}}, FetchError::NotAudio},
        {"html after BOM and spaces",
         {{Reply("200 OK", kAudioType, "\xEF\xBB\xBF \r\n\t<HTML lang=zh>" + kAudio)}},
         FetchError::NotAudio},
        {"short html body", {{Reply("200 OK", kAudioType, "<body>")}}, FetchError::NotAudio},
        {"unrequested 206",
         {{Reply("206 Partial Content", kAudioType + "Content-Range: bytes 0-999/300000\r\n",
                 kAudio.substr(0, 1000))}},
         FetchError::BadStatus},
        {"not found", {{Reply("404 Not Found", kAudioType, kAudio)}}, FetchError::BadStatus},
        {"announced over the cap",
         {{Reply("200 OK", kAudioType, kAudio)}},
         FetchError::TooLarge,
         1000},
        {"chunks over the cap",
         {{ChunkedReply("200 OK", kAudioType, {kAudio.substr(0, 900), kAudio.substr(900)})}},
         kChunkedEndChecked ? FetchError::TooLarge : FetchError::Incomplete,
         1000,
         true},
    };
    // Each case gets a fresh server and Received, so bytes and counts never carry over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.replies);
        Received received;
        const SongFetchResult result =
            FetchSong(server.Url("/song.mp3"), received.Callbacks(), ShortLimits(c.maxBytes));
        EXPECT_EQ(result.error, c.expected);
        // Ok() must agree with error, so it cannot report success for any error other than None.
        EXPECT_EQ(result.Ok(), c.expected == FetchError::None);
        if (c.expected == FetchError::None) {
            // Equality with kAudio shows that gzip and deflate are undone and that chunk
            // boundaries leave no trace in what the sink receives.
            EXPECT_EQ(received.bytes, kAudio);
            // ASSERT stops the case before back() would be called on an empty vector.
            ASSERT_FALSE(received.progress.empty());
            // Progress counts decoded bytes, so it ends at 3007 even in the gzip and deflate
            // cases, not at the compressed size.
            EXPECT_EQ(received.progress.back(), kAudio.size());
        } else if (!c.sinkMayHaveBytes) {
            // For failures judged before the body, the sink must not have been called at all.
            EXPECT_EQ(received.pieces, 0);
        }
    }
}

// Where the transport cannot vouch for a chunked body's last chunk, only a
// content coding that marks its own end lets such a body count as whole.
TEST(FetchSongTest, AChunkedHeadPassesWhereItsEndCanBeKnown) {
    // A plain chunked audio head, and a gzip-coded chunked head that names no Content-Type at all.
    const std::vector<std::string> plain = {"Content-Type: audio/mpeg",
                                            "Transfer-Encoding: chunked"};
    const std::vector<std::string> gzip = {"Content-Encoding: gzip", "Transfer-Encoding: chunked"};
    // checked says whether the transport vouches for the last chunk. It changes the verdict only
    // for the plain head.
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        // The third field is left empty. A plain chunked head whose end is not checked is refused
        // as Incomplete from the head alone.
        EXPECT_EQ(JudgeSongHead({200, plain, std::nullopt, checked}),
                  checked ? FetchError::None : FetchError::Incomplete);
        // The gzip head passes either way, though it names no type.
        EXPECT_EQ(JudgeSongHead({200, gzip, std::nullopt, checked}), FetchError::None);
    }
}

// A followed redirect whose target cannot be reached fails as that target
// would on its own, on both systems.
TEST(FetchSongTest, ARedirectToAnUnreachableHostCannotConnect) {
    // UnusedPort gives a local port with no listener, so connecting to the redirect target fails
    // outright.
    const std::string target = "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/s.mp3";
    RawServer server({{Reply("302 Found", "Location: " + target + "\r\n", "")}});
    Received received;
    // The error is the one the target would give alone, not a redirect or status error.
    EXPECT_EQ(FetchSong(server.Url("/s.mp3"), received.Callbacks(), ShortLimits()).error,
              FetchError::CannotConnect);
    EXPECT_EQ(received.pieces, 0);
}

TEST(FetchSongTest, AsksForNoCodingWithTheRequestObjectHeaders) {
    RawServer server({{Reply("200 OK", kAudioType, kAudio)}});
    Received received;
    const std::string url = server.Url("/s.mp3");
    // ASSERT stops before Requests()[0] is read when the fetch failed.
    ASSERT_TRUE(FetchSong(url, received.Callbacks(), ShortLimits()).Ok());
    ASSERT_EQ(server.Requests().size(), 1u);
    // ElementsAre fixes both the order and the exact set of lines, so an added or reordered header
    // fails. The first line asks the server to send the body without a content coding.
    EXPECT_THAT(
        test::HeaderLinesOf(server.Requests()[0]),
        testing::ElementsAre("Accept-Encoding: identity", "Accept: */*", "Referer: " + url,
                             "Accept-Language: zh-cn",
                             "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
                             "Content-Type: application/x-www-form-urlencoded"));
    // The total reported to progress comes from the reply's Content-Length, 3007 here.
    EXPECT_EQ(received.lastTotal, kAudio.size());
}

TEST(FetchSongTest, ALinkWithUserInfoOrAnotherSchemeIsRefusedUnfetched) {
    RawServer server({{Reply("200 OK", kAudioType, kAudio)}});
    // The links point at a live server, so an empty request log shows the refusal happens before
    // connecting, not through a failed connection.
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    // A user name alone, a user and password, another scheme, and a bare relative name.
    for (const std::string& link :
         {"http://mp3@" + hostPort + "/s.mp3", "http://u:p@" + hostPort + "/s.mp3",
          "ftp://" + hostPort + "/s.mp3", std::string("s.mp3")}) {
        SCOPED_TRACE(link);
        Received received;
        EXPECT_EQ(FetchSong(link, received.Callbacks(), ShortLimits()).error,
                  FetchError::RefusedLink);
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(FetchSongTest, ASinkThatRefusesOrRunsOutOfMemoryFailsTheSongOnly) {
    RawServer server({{Reply("200 OK", kAudioType, kAudio)}});
    // A sink returning false stops the fetch as WriteFailed, the same error a throwing sink or a
    // throwing progress callback gives below.
    const SongFetchCallbacks refusing{.sink = [](std::span<const std::uint8_t>) { return false; },
                                      .progress = nullptr};
    EXPECT_EQ(FetchSong(server.Url(), refusing, ShortLimits()).error, FetchError::WriteFailed);
    // Thrown inside libcurl's callback: it must come back as a failure, not
    // unwind through C frames.
    const SongFetchCallbacks throwing{
        .sink = [](std::span<const std::uint8_t>) -> bool { throw std::bad_alloc(); },
        .progress = nullptr};
    EXPECT_EQ(FetchSong(server.Url(), throwing, ShortLimits()).error, FetchError::WriteFailed);
    // Captured by reference to count how often the throwing progress callback ran.
    int progressCalls = 0;
    const SongFetchCallbacks throwingProgress{
        .sink = [](std::span<const std::uint8_t>) { return true; },
        .progress =
            [&](std::uint64_t, std::optional<std::uint64_t>) {
                ++progressCalls;
                throw std::bad_alloc();
            }};
    EXPECT_EQ(FetchSong(server.Url(), throwingProgress, ShortLimits()).error,
              FetchError::WriteFailed);
    // A single call shows the fetch stops at the first throw from progress instead of calling it
    // again.
    EXPECT_EQ(progressCalls, 1);
}

}  // namespace
}  // namespace melvara::http
