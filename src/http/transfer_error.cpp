/*
 * Translates the platform's failure reasons into the FetchError values the HTTP clients report.
 * One function maps the portable transfer layer's TransferError; the other maps a WinHttp error
 * code read after a failed call. Both return Other for anything they do not list.
 */
#include "http/transfer_error.h"

#include "platform/net/winhttp_error_kinds.h"

namespace melvara::http {

FetchError FetchErrorOf(platform::TransferError error) {
    using platform::TransferError;
    switch (error) {
        case TransferError::None:
            return FetchError::None;
        case TransferError::CannotConnect:
            return FetchError::CannotConnect;
        case TransferError::Certificate:
            return FetchError::CertificateRejected;
        // A timeout is reported as a stall, the same reason the WinHttp mapping gives for its
        // timeout code.
        case TransferError::TimedOut:
            return FetchError::Stalled;
        case TransferError::TooLarge:
            return FetchError::TooLarge;
        case TransferError::Incomplete:
            return FetchError::Incomplete;
        case TransferError::Undecodable:
            return FetchError::NotAudio;
        case TransferError::WriteFailed:
            return FetchError::WriteFailed;
        default:
            return FetchError::Other;
    }
}

FetchError FetchErrorOfWinHttp(platform::WinHttpDword code) {
    // Connection and certificate failures are sorted out by these two checks before the switch, so
    // they take precedence over the single codes listed below.
    if (platform::IsConnectError(code)) {
        return FetchError::CannotConnect;
    }
    if (platform::IsCertificateError(code)) {
        return FetchError::CertificateRejected;
    }
    using namespace platform;  // NOLINT(google-build-using-namespace): the stand-in's names
    // The system's names are macros: they cannot be qualified.
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return FetchError::Stalled;
        case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW:
            return FetchError::TooLarge;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return FetchError::Incomplete;
        case ERROR_NOT_ENOUGH_MEMORY:
            return FetchError::WriteFailed;
        default:
            return FetchError::Other;
    }
}

}  // namespace melvara::http
