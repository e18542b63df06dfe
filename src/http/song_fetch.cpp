#include "http/song_fetch.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "http/content_decoder.h"
#include "http/header_lines.h"
#include "http/request_object_fetch.h"
#include "http/song_checks.h"
#include "http/transfer_error.h"
#include "platform/net/transfer.h"
#include "platform/text/ascii_case.h"

namespace melvara::http {

namespace {

// Enough to see past a byte-order mark, some white space and the longest opening.
constexpr std::size_t kJudgedStart = 512;

// Between the transfer and the caller's sink: holds the first bytes until the
// body's start is judged, then passes everything through and reports progress.
class SongBody {
  public:
    SongBody(const SongFetchCallbacks& callbacks, std::uint64_t maxBytes)
        : callbacks_(callbacks), maxBytes_(maxBytes) {}

    void SetAnnouncedLength(std::optional<std::uint64_t> total) { total_ = total; }

    bool Take(std::span<const std::uint8_t> bytes) {
        if (judged_) {
            return Pass(bytes);
        }
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return held_.size() < kJudgedStart ? Judge(false) : Judge(true);
    }

    // At the end of the body: judges what is still held and passes it on.
    bool Finish() { return judged_ || Judge(true); }

    std::uint64_t Passed() const { return passed_; }
    FetchError Verdict() const { return verdict_; }

  private:
    bool Judge(bool enough) {
        const BodyStart start = JudgeBodyStart(held_, enough);
        if (start == BodyStart::NeedMore) {
            return true;
        }
        if (start == BodyStart::Html) {
            verdict_ = FetchError::NotAudio;
            return false;
        }
        judged_ = true;
        std::vector<std::uint8_t> held = std::exchange(held_, {});
        return held.empty() || Pass(held);
    }

    // The caller's callbacks may throw (out of memory while writing): that ends
    // this song, never the program.
    bool Pass(std::span<const std::uint8_t> bytes) {
        // The transfer caps the coded bytes; this caps what they decode to.
        if (bytes.size() > maxBytes_ - passed_) {
            verdict_ = FetchError::TooLarge;
            return false;
        }
        try {
            if (!callbacks_.sink || !callbacks_.sink(bytes)) {
                verdict_ = FetchError::WriteFailed;
                return false;
            }
            passed_ += bytes.size();
            if (callbacks_.progress) {
                callbacks_.progress(passed_, total_);
            }
            return true;
        } catch (...) {
            verdict_ = FetchError::WriteFailed;
            return false;
        }
    }

    const SongFetchCallbacks& callbacks_;
    const std::uint64_t maxBytes_;
    std::vector<std::uint8_t> held_;
    bool judged_ = false;
    std::uint64_t passed_ = 0;
    std::optional<std::uint64_t> total_;
    FetchError verdict_ = FetchError::None;
};

std::optional<std::uint64_t> ProgressTotal(const platform::ResponseHead& head) {
    for (const auto& line : head.headerLines) {
        if (platform::StartsWithNoCase(line, "Content-Encoding:")) {
            return std::nullopt;  // the length is that of the coded body
        }
    }
    return head.contentLength;
}

platform::TransferRequest SongRequest(const Text& link, const SongFetchLimits& limits) {
    // The request-object fetch's default headers, and no content coding.
    Text headers = "Accept-Encoding: identity";
    CompleteRequestHeaders(headers, link);

    platform::TransferRequest request;
    request.url = platform::WireUrl(link);
    for (const std::string_view line : SplitHeaderLines(headers)) {
        request.headerLines.emplace_back(line);
    }
    const long t = limits.timeoutMs;
    request.timeouts = {t, t, t, t};
    request.stall = {limits.stallBytes, limits.stallSeconds};
    request.maxBodyBytes = limits.maxBytes;
    return request;
}

SongFetchResult Fetch(const Text& link, const SongFetchCallbacks& callbacks,
                      const SongFetchLimits& limits) {
    if (!IsFetchableSongLink(link)) {
        return {FetchError::RefusedLink};
    }
    if (!platform::PrepareTransfers()) {
        return {FetchError::Other};
    }
    platform::TransferRequest request = SongRequest(link, limits);
    FetchError headVerdict = FetchError::None;
    SongBody body(callbacks, limits.maxBytes);
    // A coding the server applies anyway is undone here rather than by the
    // transfer, which would take a coded stream cut short for a whole one.
    std::optional<ContentDecoder> decoder;
    bool undecodable = false;
    request.acceptHead = [&](const platform::ResponseHead& head) {
        headVerdict = JudgeSongHead(head);
        body.SetAnnouncedLength(ProgressTotal(head));
        if (headVerdict == FetchError::None) {
            decoder.emplace(ContentCodingOf(head));
        }
        return headVerdict == FetchError::None;
    };
    const ContentDecoder::Sink decoded = [&](std::span<const std::uint8_t> bytes) {
        return body.Take(bytes);
    };
    request.sink = [&](std::span<const std::uint8_t> bytes) {
        if (decoder->Feed(bytes, decoded)) {
            return true;
        }
        undecodable = !decoder->SinkRefused();
        return false;
    };

    const platform::TransferResult result = platform::PerformTransfer(request);
    if (headVerdict != FetchError::None) {
        return {headVerdict};
    }
    if (body.Verdict() != FetchError::None) {
        return {body.Verdict()};
    }
    if (undecodable) {
        return {FetchError::NotAudio};
    }
    if (result.error != platform::TransferError::None) {
        return {FetchErrorOf(result.error)};
    }
    if (result.outcome != platform::TransferOutcome::Complete || !decoder || !decoder->Ended()) {
        return {FetchError::Incomplete};
    }
    if (!body.Finish()) {
        return {body.Verdict()};
    }
    if (body.Passed() == 0) {
        return {FetchError::Incomplete};  // an empty body is no song
    }
    return {FetchError::None};
}

}  // namespace

SongFetchResult FetchSong(const Text& link, const SongFetchCallbacks& callbacks,
                          const SongFetchLimits& limits) {
    // Memory can run out outside the transfer's callbacks too (building the
    // request): that is a failed song, not a failed program.
    try {
        return Fetch(link, callbacks, limits);
    } catch (const std::bad_alloc&) {
        return {FetchError::WriteFailed};
    }
}

}  // namespace melvara::http
