#include "platform/net/winhttp_errors_win32.h"

#include <winsock2.h>

#include "platform/net/winhttp_win32.h"

namespace melvara::platform {

unsigned long NormalisedWinHttpError(unsigned long error) {
    switch (error) {
        case WSAETIMEDOUT:
            return ERROR_WINHTTP_TIMEOUT;
        case WSAECONNREFUSED:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return ERROR_WINHTTP_CANNOT_CONNECT;
        case WSAECONNRESET:
        case WSAECONNABORTED:
            return ERROR_WINHTTP_CONNECTION_ERROR;
        default:
            return error;
    }
}

WinHttpDword WinHttpLastError() {
    return NormalisedWinHttpError(GetLastError());
}

bool IsCertificateError(unsigned long error) {
    switch (error) {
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
            return true;
        default:
            return false;
    }
}

bool IsConnectError(unsigned long error) {
    switch (error) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return true;
        default:
            return false;
    }
}

}  // namespace melvara::platform
