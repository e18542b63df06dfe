#pragma once

// The system's WinHttp API, with the few names of our own that the stand-in
// (winhttp.h) offers too. Include winhttp_api.h rather than this file.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

namespace melvara::platform {

using WinHttpChar = wchar_t;  // WCHAR: UTF-16 code units
using WinHttpDword = DWORD;

// The error of this thread's last failed call, as WinHttp names it (wine lets
// some socket errors through; see NormalisedWinHttpError).
WinHttpDword WinHttpLastError();

}  // namespace melvara::platform
