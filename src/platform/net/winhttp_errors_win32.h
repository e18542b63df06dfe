#pragma once

// The system's WinHttp errors as the Windows transfer and the Windows request
// object read them.

#include "platform/net/winhttp_error_kinds.h"

namespace melvara::platform {

// A WinHttp error as WinHttp names it: wine passes some socket errors on as
// they are (a time-out as WSAETIMEDOUT), which are mapped to their WinHttp
// names; every other error is returned unchanged.
unsigned long NormalisedWinHttpError(unsigned long error);

}  // namespace melvara::platform
