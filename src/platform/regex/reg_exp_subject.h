#pragma once

// What the regular-expression backends share: the subject made valid UTF-16.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/regex/reg_exp.h"

namespace melvara::platform {

// The offset of the first surrogate without its partner; units.size() if none.
std::size_t FirstLoneSurrogate(std::u16string_view units);

// Each lone surrogate from `from` on becomes U+FFFD, one unit for one, so every
// offset stays the same.
void ReplaceLoneSurrogates(std::u16string& units, std::size_t from);

// subject as valid UTF-16, copied into storage only when it needs a change.
std::u16string_view ValidUtf16(std::u16string_view subject, std::u16string& storage);

}  // namespace melvara::platform
