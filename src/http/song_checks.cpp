#include "http/song_checks.h"

#include <algorithm>
#include <cstddef>

#include "http/content_decoder.h"
#include "platform/text/ascii_case.h"

namespace melvara::http {

namespace {

using platform::EqualNoCase;
using platform::StartsWithNoCase;

constexpr std::size_t kMaxLeadingSpace = 1024;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view ValueOf(std::string_view line) {
    return Trimmed(line.substr(std::min(line.find(':') + 1, line.size())));
}

// Calls f on every comma-separated, trimmed, non-empty item of the named
// headers' values; stops and returns false when f does.
template <typename F>
bool EachListItem(const std::vector<std::string>& lines, std::string_view nameWithColon, F&& f) {
    for (const auto& line : lines) {
        if (!StartsWithNoCase(line, nameWithColon)) {
            continue;
        }
        std::string_view value = ValueOf(line);
        while (!value.empty()) {
            const auto comma = value.find(',');
            const std::string_view item = Trimmed(value.substr(0, comma));
            if (!item.empty() && !f(item)) {
                return false;
            }
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        }
    }
    return true;
}

bool IsTextPageType(std::string_view contentType) {
    const std::string_view type = Trimmed(contentType.substr(0, contentType.find(';')));
    return StartsWithNoCase(type, "text/") || EqualNoCase(type, "application/xhtml+xml");
}

bool IsSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

}  // namespace

bool IsFetchableSongLink(std::string_view link) {
    const auto schemeEnd = link.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    const std::string_view scheme = link.substr(0, schemeEnd);
    if (!EqualNoCase(scheme, "http") && !EqualNoCase(scheme, "https")) {
        return false;
    }
    const std::string_view rest = link.substr(schemeEnd + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos;
}

FetchError JudgeSongHead(const platform::ResponseHead& head) {
    if (head.status != 200) {
        return FetchError::BadStatus;
    }
    for (const auto& line : head.headerLines) {
        if (StartsWithNoCase(line, "Content-Type:") && IsTextPageType(ValueOf(line))) {
            return FetchError::NotAudio;
        }
    }
    // One coding at most is undone: a stack of them is refused.
    int codings = 0;
    if (!EachListItem(head.headerLines, "Content-Encoding:", [&](std::string_view coding) {
            codings += EqualNoCase(coding, "identity") ? 0 : 1;
            return ContentDecoder::CanUndo(coding) && codings <= 1;
        })) {
        return FetchError::NotAudio;
    }
    // Transfer codings were not asked for: only chunked framing is taken.
    bool chunked = false;
    bool transferCoded = false;
    if (!EachListItem(head.headerLines, "Transfer-Encoding:", [&](std::string_view coding) {
            transferCoded = true;
            chunked = EqualNoCase(coding, "chunked");
            return chunked || EqualNoCase(coding, "identity");
        })) {
        return FetchError::NotAudio;
    }
    // Without a length or chunked framing, a connection that drops looks just
    // like a body that ended: such a body could never be known to be whole.
    if (transferCoded ? !chunked : !head.contentLength) {
        return FetchError::Incomplete;
    }
    // Nor could a chunked one whose last chunk the transport cannot vouch for,
    // unless its content coding marks its own end.
    if (chunked && !head.chunkedEndChecked && codings == 0) {
        return FetchError::Incomplete;
    }
    return FetchError::None;
}

std::string ContentCodingOf(const platform::ResponseHead& head) {
    std::string found;
    EachListItem(head.headerLines, "Content-Encoding:", [&](std::string_view coding) {
        if (!EqualNoCase(coding, "identity")) {
            found.assign(coding);
        }
        return true;
    });
    return found;
}

BodyStart JudgeBodyStart(std::span<const std::uint8_t> start, bool whole) {
    static constexpr std::string_view kTagged[] = {
        "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
        "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p",
    };
    // Openings that need no tag end after them.
    static constexpr std::string_view kUntagged[] = {"<?xml", "<!--"};

    std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::size_t skipped = 0;
    while (skipped < text.size() && IsSpace(static_cast<std::uint8_t>(text[skipped]))) {
        ++skipped;
    }
    text.remove_prefix(skipped);
    if (text.empty()) {
        // Nothing but white space: more may tell, unless there was already too much.
        return whole || skipped > kMaxLeadingSpace ? BodyStart::Other : BodyStart::NeedMore;
    }
    if (text.front() != '<') {
        return BodyStart::Other;
    }
    bool undecided = false;
    const auto opens = [&](std::string_view pattern, bool needsEnd) {
        if (text.size() < pattern.size() + (needsEnd ? 1 : 0)) {
            // Too short to tell: a prefix of the pattern may still become it.
            if (!whole && StartsWithNoCase(pattern, text)) {
                undecided = true;
            }
            if (whole && needsEnd && text.size() == pattern.size() &&
                StartsWithNoCase(text, pattern)) {
                return true;  // the tag name ends with the body
            }
            return false;
        }
        if (!StartsWithNoCase(text, pattern)) {
            return false;
        }
        const char after = needsEnd ? text[pattern.size()] : ' ';
        return !needsEnd || after == ' ' || after == '>' || after == '\t' || after == '\n' ||
               after == '\r' || after == '\f';
    };
    if (std::any_of(std::begin(kUntagged), std::end(kUntagged),
                    [&](std::string_view pattern) { return opens(pattern, false); }) ||
        std::any_of(std::begin(kTagged), std::end(kTagged),
                    [&](std::string_view pattern) { return opens(pattern, true); })) {
        return BodyStart::Html;
    }
    return undecided ? BodyStart::NeedMore : BodyStart::Other;
}

}  // namespace melvara::http
