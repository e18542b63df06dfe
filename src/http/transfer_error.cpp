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
    switch (code) {
        case platform::ERROR_WINHTTP_CANNOT_CONNECT:
        case platform::ERROR_WINHTTP_INVALID_URL:
        case platform::ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return FetchError::CannotConnect;
        case platform::ERROR_WINHTTP_SECURE_FAILURE:
            return FetchError::CertificateRejected;
        case platform::ERROR_WINHTTP_TIMEOUT:
            return FetchError::Stalled;
        case platform::ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW:
            return FetchError::TooLarge;
        case platform::ERROR_WINHTTP_CONNECTION_ERROR:
            return FetchError::Incomplete;
        case platform::ERROR_NOT_ENOUGH_MEMORY:
            return FetchError::WriteFailed;
        default:
            return FetchError::Other;
    }
}

}  // namespace melvara::http
