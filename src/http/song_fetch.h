#pragma once

// Fetching one song's MP3 link: the body is handed to a sink as it arrives, so
// memory does not grow with the song, and the fetch succeeds only for a whole
// audio body (see SongFetchResult).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "http/fetch_error.h"
#include "text/text_types.h"

namespace melvara::http {

inline constexpr std::uint64_t kDefaultMaxSongBytes = std::uint64_t{2} << 30;  // 2 GiB

struct SongFetchLimits {
    std::uint64_t maxBytes = kDefaultMaxSongBytes;
    // A transfer that moves fewer than stallBytes in stallSeconds fails.
    long stallBytes = 1024;
    long stallSeconds = 30;
    // Resolve, connect (TLS handshake included), send and receive, each; the
    // request-object fetch's default.
    long timeoutMs = 15000;
};

struct SongFetchCallbacks {
    // Receives the body in order; false stops the fetch with WriteFailed. Never
    // called before the response head has passed every check, nor for a body
    // that opens like an HTML page (the first bytes are held until that is known).
    std::function<bool(std::span<const std::uint8_t>)> sink;
    // Optional: bytes handed to the sink so far and the announced length, when
    // known; called after every piece the sink took.
    using Progress =
        std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
    Progress progress;
};

struct SongFetchResult {
    FetchError error = FetchError::Other;
    bool Ok() const { return error == FetchError::None; }
};

// Verifies the server's certificate, asks for the body without content coding
// and undoes one the server applies anyway (gzip or deflate; any other is
// refused as not audio), and fails unless a whole body of a 200 response that
// is not a text page arrived. A link with user info in its authority is refused unfetched.
SongFetchResult FetchSong(const Text& link, const SongFetchCallbacks& callbacks,
                          const SongFetchLimits& limits = {});

}  // namespace melvara::http
