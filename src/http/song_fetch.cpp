#include "http/song_fetch.h"

#include "http/request_object_fetch.h"

namespace melvara::http {

// Buffered for now: the whole body is fetched, then handed over in one piece.
SongFetchResult FetchSong(const Text& link, const SongFetchCallbacks& callbacks,
                          const SongFetchLimits& limits) {
    int status = 0;
    const Bytes body = FetchWithRequestObject(link, {.method = 0, .statusCode = &status});
    if (status == 0) {
        return {FetchError::CannotConnect};
    }
    if (status < 200 || status >= 300) {
        return {FetchError::BadStatus};
    }
    if (body.empty()) {
        return {FetchError::Incomplete};
    }
    if (body.size() > limits.maxBytes) {
        return {FetchError::TooLarge};
    }
    if (callbacks.progress) {
        callbacks.progress(body.size(), body.size());
    }
    if (callbacks.sink && !callbacks.sink(body)) {
        return {FetchError::WriteFailed};
    }
    return {FetchError::None};
}

}  // namespace melvara::http
