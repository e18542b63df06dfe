/*
 * Splits cookie text at ";" into name/value pairs kept in order, merges new pairs into old ones by
 * name, and rebuilds "name=value;" text. Names and values holding CR, LF or NUL are filtered
 * twice: once while new pairs are merged and again while the text is rebuilt.
 */
#include "http/cookies.h"

#include <utility>
#include <vector>

#include "text/text_ops.h"

namespace melvara::http {
namespace {

using CookieJar = std::vector<std::pair<Text, Text>>;

// CR, LF or NUL would break the "Cookie" header line it is sent in, or smuggle
// a header of its own onto the wire.
bool BreaksHeaderLine(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would
    // stop at it and hold only CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

CookieJar ParseCookies(std::string_view cookieText) {
    CookieJar jar;
    for (const Text& piece : text::Split(cookieText, ";")) {
        jar.emplace_back(CookieName(piece), CookieValue(piece));
    }
    return jar;
}

}  // namespace

Text CookieName(std::string_view piece) {
    const int equals = text::Find(piece, "=");
    if (equals == -1) {
        return text::Trim(piece);
    }
    return text::Trim(piece.substr(0, static_cast<std::size_t>(equals - 1)));
}

Text CookieValue(std::string_view piece) {
    const int equals = text::Find(piece, "=");
    if (equals == -1) {
        return {};
    }
    return Text(piece.substr(static_cast<std::size_t>(equals)));
}

Text MergeCookies(Text& cookies, Text& newCookies) {
    cookies = text::RemoveSpaces(cookies);
    newCookies = text::RemoveSpaces(newCookies);
    // With nothing new and nothing to strip, the space-free text is returned as it stands, without
    // being parsed and rebuilt.
    if (newCookies.empty() && !BreaksHeaderLine(cookies)) {
        return cookies;
    }

    CookieJar jar = ParseCookies(cookies);
    for (auto& [name, value] : ParseCookies(newCookies)) {
        if (BreaksHeaderLine(name) || BreaksHeaderLine(value)) {
            continue;  // dropped, so it can neither replace nor join a cookie
        }
        auto existing = jar.begin();
        // Only the first pair with that name is replaced; a duplicate already in the old text
        // stays.
        while (existing != jar.end() && existing->first != name) {
            ++existing;
        }
        if (existing != jar.end()) {
            existing->second = std::move(value);
        } else {
            jar.emplace_back(std::move(name), std::move(value));
        }
    }

    Text merged;
    for (const auto& [name, value] : jar) {
        // This filter reaches old pairs as well as new ones, so an old cookie that a new pair set
        // to "deleted" or to empty drops out of the text.
        if (name.empty() || value.empty() || value == "deleted" || BreaksHeaderLine(name) ||
            BreaksHeaderLine(value)) {
            continue;
        }
        merged += name + "=" + value + ";";
    }
    cookies = merged;
    return merged;
}

}  // namespace melvara::http
