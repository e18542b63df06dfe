#pragma once

// How the clients turn the platform's reasons for a failed exchange into the
// reasons they report.

#include "http/fetch_error.h"
#include "platform/curl_transfer.h"
#include "platform/winhttp.h"

namespace melvara::http {

FetchError FetchErrorOf(platform::TransferError error);
// From WinHttpLastError() after a failed WinHttp call.
FetchError FetchErrorOfWinHttp(platform::WinHttpDword code);

}  // namespace melvara::http
