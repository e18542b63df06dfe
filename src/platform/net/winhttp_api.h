#pragma once

// The WinHttp functions as the WinHttp fetch calls them: the system's own on
// Windows, the libcurl stand-in (winhttp.h) elsewhere. The system header
// defines the constants as macros, so callers name functions and constants
// unqualified (with `using namespace melvara::platform` for the stand-in) and
// use WinHttpChar and WinHttpDword for the text and number types, which differ
// between the two.

#ifdef _WIN32
#include "platform/net/winhttp_win32.h"
#else
#include "platform/net/winhttp.h"
#endif
