/*
 * Converts a code page's bytes to UTF-16 with MB_ERR_INVALID_CHARS, so a refusal surfaces as
 * failure instead of a substituted character. The first call sizes the output and the second
 * writes it.
 */
#include "platform/text/decode_strictly_win32.h"

#include <windows.h>

#include <climits>

namespace melvara::platform {

bool DecodeStrictly(unsigned codePage, std::string_view bytes, std::u16string& out) {
    if (bytes.empty()) {
        return true;
    }
    // The system call takes an int length, so longer input is refused.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(bytes.size());
    const int units =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(units));
    if (::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length,
                              reinterpret_cast<wchar_t*>(out.data() + start), units) != units) {
        // Trimming back keeps the promise that a failure appends nothing.
        out.resize(start);
        return false;
    }
    return true;
}

}  // namespace melvara::platform
