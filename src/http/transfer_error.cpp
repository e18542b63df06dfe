#include "http/transfer_error.h"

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
    using namespace platform;  // NOLINT(google-build-using-namespace): the stand-in's names
    // The system's names are macros: they cannot be qualified.
    switch (code) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return FetchError::CannotConnect;
        // Every way a certificate or handshake is refused.
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return FetchError::CertificateRejected;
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
