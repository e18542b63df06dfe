#pragma once

// Kinds of the system's WinHttp errors, shared by the Windows transfer and the
// Windows request object.

namespace melvara::platform {

// Every way a certificate or the TLS handshake is refused.
bool IsCertificateError(unsigned long error);
// The host was never reached: not resolved, refused, or a bad address.
bool IsConnectError(unsigned long error);

}  // namespace melvara::platform
