#pragma once

// Kinds of the system's WinHttp errors, shared by the Windows transfer and the
// Windows request object.

namespace melvara::platform {

// A WinHttp error as WinHttp names it: wine passes some socket errors on as
// they are (a time-out as WSAETIMEDOUT), which are mapped to their WinHttp
// names; every other error is returned unchanged.
unsigned long NormalisedWinHttpError(unsigned long error);

// Every way a certificate or the TLS handshake is refused.
bool IsCertificateError(unsigned long error);
// The host was never reached: not resolved, refused, or a bad address.
bool IsConnectError(unsigned long error);

}  // namespace melvara::platform
