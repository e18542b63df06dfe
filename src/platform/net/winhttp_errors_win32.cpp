/*
 * Maps the socket errors that wine lets through to their WinHttp names, and reads the thread's
 * last error through that map.
 */
#include "platform/net/winhttp_errors_win32.h"

#include <winsock2.h>

#include "platform/net/winhttp_win32.h"

namespace melvara::platform {

unsigned long NormalisedWinHttpError(unsigned long error) {
    switch (error) {
        case WSAETIMEDOUT:
            return ERROR_WINHTTP_TIMEOUT;
        // Refused and unreachable hosts all become CANNOT_CONNECT, so IsConnectError counts them.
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

}  // namespace melvara::platform
