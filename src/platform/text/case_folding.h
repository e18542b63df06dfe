#pragma once

// Letter case as a case-insensitive file system sees it: two names that fold
// to the same text name one file there.

#include <string>
#include <string_view>

namespace melvara::platform {

// text with every letter in one case, for all of Unicode (full-width and
// accented letters, Greek, Cyrillic...), not only ASCII. The same text always
// folds the same way.
std::u16string FoldCase(std::u16string_view text);

}  // namespace melvara::platform
