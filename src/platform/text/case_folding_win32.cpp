/*
 * Folds case on Windows by upper-casing with LCMapStringEx in the invariant locale. It measures
 * the result first, then converts into a buffer of that size.
 */
#include <windows.h>

#include <limits>

#include "platform/text/case_folding.h"

namespace melvara::platform {

std::u16string FoldCase(std::u16string_view text) {
    // Empty text, text too long for the API's int length, and any failed call all return the text
    // unchanged.
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::u16string(text);
    }
    // NTFS compares names through an upper-case table of its own; the
    // invariant locale's linguistic casing is the system's closest call.
    const auto* input = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    constexpr DWORD kFlags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
    const int needed = LCMapStringEx(LOCALE_NAME_INVARIANT, kFlags, input, length, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (needed <= 0) {
        return std::u16string(text);
    }
    std::u16string folded(static_cast<std::size_t>(needed), u'\0');
    const int written =
        LCMapStringEx(LOCALE_NAME_INVARIANT, kFlags, input, length,
                      reinterpret_cast<wchar_t*>(folded.data()), needed, nullptr, nullptr, 0);
    if (written <= 0) {
        return std::u16string(text);
    }
    // Trims the buffer to the units the second call actually wrote.
    folded.resize(static_cast<std::size_t>(written));
    return folded;
}

}  // namespace melvara::platform
