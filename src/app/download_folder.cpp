/*
 * Turns the UTF-16 text typed as the folder into a UTF-8 path. It trims Unicode white space at
 * both ends, refuses empty text or text with a NUL or an unpaired surrogate, and expands a leading
 * tilde to home.
 */
#include "app/download_folder.h"

#include <utility>

#include "app/notices.h"
#include "text/unicode.h"

namespace melvara::app {
namespace {

// White space as Unicode defines it (the White_Space property), all of it in
// the Basic Multilingual Plane: a name pasted from elsewhere may carry any.
bool IsWhiteSpace(char16_t unit) {
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 ||
           unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 ||
           unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// Trims the front, then the back; text made only of white space ends up empty and is refused as
// empty.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HoldsOnlyValidCharacters(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A low surrogate is valid only right after a high one, and the step below skips over such
        // pairs.
        if (text[i] == u'\0' || text::IsLowSurrogate(text[i])) {
            return false;
        }
        if (text::IsHighSurrogate(text[i])) {
            if (i + 1 == text.size() || !text::IsLowSurrogate(text[i + 1])) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

}  // namespace

DownloadFolder ResolveDownloadFolder(std::u16string_view typed, std::string_view home) {
    const std::u16string_view folder = Trimmed(typed);
    if (folder.empty()) {
        return {{}, kFolderEmptyNotice};
    }
    if (!HoldsOnlyValidCharacters(folder)) {
        return {{}, kFolderInvalidNotice};
    }
    std::string path;
    // Only "~" alone or "~" followed by '/' expands; "~name" is kept as typed.
    if (folder == u"~" || folder.starts_with(u"~/")) {
        if (home.empty() || home.find('\0') != std::string_view::npos) {
            return {{}, kFolderInvalidNotice};  // "~/x" must not become "/x"
        }
        path = home;
        // substr(1) keeps the slash, so home "/home/u" and "~/Music" give "/home/u/Music".
        text::EncodeUtf8(folder.substr(1), path);
    } else {
        text::EncodeUtf8(folder, path);
    }
    return {std::move(path), {}};
}

}  // namespace melvara::app
