#pragma once

// Why a fetch gave nothing usable, for callers that tell the user.

namespace melvara::http {

enum class FetchError {
    None,
    CannotConnect,        // no connection (refused, unresolvable, connect time-out)
    CertificateRejected,  // the TLS handshake or the server's certificate failed
    Stalled,              // too few bytes moved for too long, or a time-out after connecting
    TooLarge,             // announced or received body over the cap
    BadStatus,            // a final status other than the one asked for
    Incomplete,           // the body ended before its announced end, or has no known end
    NotAudio,             // a text or HTML page, or a content coding that could not be undone
    WriteFailed,          // the caller's sink refused the bytes, or memory ran out
    RefusedLink,          // not an http(s) address, or one that names user info
    Other,
};

}  // namespace melvara::http
