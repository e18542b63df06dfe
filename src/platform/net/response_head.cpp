/*
 * Parses a response head's lines the same way for every transfer backend. It reads the status code
 * and trims header values. It turns Content-Length into a number that saturates rather than wraps,
 * so AnnouncedLength and HasInvalidLength agree on which length a body has.
 */
#include "platform/net/response_head.h"

#include <algorithm>
#include <limits>

#include "platform/text/ascii_case.h"

namespace melvara::platform {

bool IsRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

long StatusOf(std::string_view statusLine) {
    const auto space = statusLine.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    long code = 0;
    // Reads at most the three characters after the first space: "HTTP/1.1 200 OK" gives 200,
    // "HTTP/1.1 2x0" gives 0, and a line ending early ("HTTP/1.1 20") gives 20.
    for (std::size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
        const char c = statusLine[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        code = code * 10 + (c - '0');
    }
    return code;
}

std::string_view ValueOf(std::string_view line) {
    // Without a colon, find gives npos and npos + 1 wraps to 0, so the whole line is kept and only
    // trimmed.
    line.remove_prefix(std::min(line.find(':') + 1, line.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<std::uint64_t> LengthValue(std::string_view digits) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Stops before n * 10 + digit would pass the largest value, so an overlong number still
        // exceeds every cap.
        if (n > (kLargest - digit) / 10) {
            return kLargest;
        }
        n = n * 10 + digit;
    }
    return n;
}

std::optional<std::uint64_t> AnnouncedLength(const std::vector<std::string>& lines) {
    std::optional<std::uint64_t> length;
    for (const auto& line : lines) {
        // Chunked framing wins even when Content-Length came first.
        if (StartsWithNoCase(line, "Transfer-Encoding:")) {
            return std::nullopt;
        }
        // Only the first Content-Length counts here; conflicting ones are caught by
        // HasInvalidLength.
        if (!length && StartsWithNoCase(line, "Content-Length:")) {
            length = LengthValue(ValueOf(line));
        }
    }
    return length;
}

bool HasInvalidLength(const std::vector<std::string>& lines) {
    if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return StartsWithNoCase(line, "Transfer-Encoding:");
        })) {
        return false;
    }
    std::optional<std::string_view> first;
    for (const auto& line : lines) {
        if (!StartsWithNoCase(line, "Content-Length:")) {
            continue;
        }
        const std::string_view value = ValueOf(line);
        // Values are compared as text, so "10" and "010" count as conflicting.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos ||
            (first && *first != value)) {
            return true;
        }
        first = value;
    }
    return false;
}

}  // namespace melvara::platform
