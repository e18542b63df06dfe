/*
 * Compares text ignoring case for A–Z only; every other byte must match exactly.
 */
#include "platform/text/ascii_case.h"

#include <algorithm>

namespace melvara::platform {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads only as far as a's length, so the callers make sure b is at least that long.
bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameLetters(a, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // An empty prefix matches any text.
    return text.size() >= prefix.size() && SameLetters(prefix, text.substr(0, prefix.size()));
}

}  // namespace melvara::platform
