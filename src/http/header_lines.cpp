/*
 * Works on header text with string views: it splits one line at its first colon, splits a block at
 * CR LF, and gathers the cookies that Set-Cookie lines name into one text held by ReturnedCookies.
 */
#include "http/header_lines.h"

#include "text/text_ops.h"
#include "text/text_utils.h"

namespace melvara::http {

Text HeaderName(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? Text() : text::Trim(line.substr(0, colon));
}

Text HeaderValue(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? Text() : text::Trim(line.substr(colon + 1));
}

std::vector<std::string_view> SplitHeaderLines(std::string_view headers) {
    std::vector<std::string_view> lines;
    while (!headers.empty()) {
        // Example: "A\r\n\r\nB\r\n" gives "A", "", "B"; after "B" nothing is left, so the loop
        // ends without adding an empty last line.
        const auto end = headers.find("\r\n");
        lines.push_back(headers.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        headers.remove_prefix(end + 2);
    }
    return lines;
}

Text NormaliseSetCookie(std::string_view responseHeaders) {
    return text::Replace(responseHeaders, "Set-Cookie", "Set-Cookie", true);
}

bool ReturnedCookies::Add(std::string_view line) {
    if (!text::Contains(line, "Set-Cookie")) {
        return false;
    }
    const Text piece = text::Contains(line, ";")
                           ? text::TextBetween(line, "Set-Cookie:", ";", 0, false)
                           : text::Replace(line, "Set-Cookie:", "", true);
    // The "; " separator goes only between pieces, so the first cookie starts the text with
    // nothing before it.
    if (addedAny_) {
        joined_ += "; ";
    }
    joined_ += text::Trim(piece);
    addedAny_ = true;
    return true;
}

}  // namespace melvara::http
