#pragma once

// Kinds of WinHttp errors, by the names the system and its stand-in share, so
// that every caller sorts them alike.

namespace melvara::platform {

// Every way a certificate or the TLS handshake is refused.
bool IsCertificateError(unsigned long error);
// The host was never reached: not resolved, refused, or a bad address.
bool IsConnectError(unsigned long error);

}  // namespace melvara::platform
