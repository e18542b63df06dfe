#pragma once

// How the clients turn the platform's reasons for a failed exchange into the
// reasons they report.

#include <new>

#include "http/fetch_error.h"
#include "platform/net/transfer.h"
#include "platform/net/winhttp_api.h"

namespace melvara::http {

FetchError FetchErrorOf(platform::TransferError error);
// From WinHttpLastError() after a failed WinHttp call.
FetchError FetchErrorOfWinHttp(platform::WinHttpDword code);

// Runs a page fetch. Memory that runs out outside the transfer's callbacks (a
// page near the cap, copied) fails the fetch with WriteFailed and an empty
// result, not the program.
template <typename Result, typename Fetch>
Result FailingOnOutOfMemory(FetchError* error, Fetch&& fetch) {
    try {
        return fetch();
    } catch (const std::bad_alloc&) {
        if (error != nullptr) {
            *error = FetchError::WriteFailed;
        }
        return Result{};
    }
}

}  // namespace melvara::http
