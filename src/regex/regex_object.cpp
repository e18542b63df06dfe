#include "regex/regex_object.h"

#include <cstddef>
#include <string>
#include <utility>

#include "platform/com/com.h"
#include "platform/text/codepage.h"
#include "text/text_ops.h"
#include "text/text_utils.h"

namespace melvara::regex {
namespace {

constexpr int kPositionUnknown = -2;

}  // namespace

RegexObject::RegexObject() {
    platform::CoInitialize();
}

RegexObject::~RegexObject() {
    regExp.reset();
    matches.reset();
    platform::CoUninitialize();
}

bool RegexObject::Search(const Text& pattern, Text text, std::optional<bool> caseSensitive,
                         std::optional<bool> multiline, std::optional<bool> global,
                         std::optional<bool> quoteMarker) {
    regExp.reset();
    matches.reset();
    regExp = platform::CreateRegExp();
    if (!regExp) {
        return false;
    }
    regExp->SetIgnoreCase(!caseSensitive.value_or(false));
    regExp->SetMultiline(multiline.value_or(true));
    regExp->SetGlobal(global.value_or(true));
    const Text effectivePattern =
        quoteMarker.value_or(false) ? text::Replace(pattern, text::kQuoteMarker, "\"") : pattern;
    regExp->SetPattern(platform::GbkToUtf16(effectivePattern));
    // The engine works on the wide form, which the match collection keeps as
    // the subject; the text itself is let go before the search runs, so a page
    // is not held twice while it is searched.
    std::u16string subject = platform::GbkToUtf16(text);
    Text().swap(text);
    matches = regExp->Execute(std::move(subject));
    return matches != nullptr;
}

Text RegexObject::GetPattern() const {
    if (!regExp) {
        return {};
    }
    return platform::Utf16ToGbk(regExp->Pattern());
}

Text RegexObject::ReplaceMatches(const Text& replacement) {
    // Without a match collection the search failed, and replacing would fail
    // the same way.
    if (!regExp || !matches) {
        return {};
    }
    const auto replaced = regExp->Replace(matches->Subject(), platform::GbkToUtf16(replacement));
    return replaced ? platform::Utf16ToGbk(*replaced) : Text();
}

int RegexObject::MatchCount() const {
    return matches ? matches->Count() : 0;
}

Text RegexObject::MatchText(int matchIndex, int* position) const {
    const std::optional<platform::Match> match =
        matches ? matches->Item(matchIndex - 1) : std::nullopt;
    if (!match) {
        if (position != nullptr) {
            *position = kPositionUnknown;
        }
        return {};
    }
    Text value = platform::Utf16ToGbk(match->Value());
    if (position != nullptr) {
        *position = BytePosition(*match, value);
    }
    return value;
}

Text RegexObject::SubMatchText(int matchIndex, int groupIndex, int* position) const {
    const std::optional<platform::Match> match =
        matches ? matches->Item(matchIndex - 1) : std::nullopt;
    const std::optional<std::u16string_view> group =
        match ? match->GetSubMatches().Item(groupIndex - 1) : std::nullopt;
    if (!group) {
        if (position != nullptr) {
            *position = kPositionUnknown;
        }
        return {};
    }
    Text value = platform::Utf16ToGbk(*group);
    if (position != nullptr) {
        *position = BytePosition(*match, value);
    }
    return value;
}

int RegexObject::SubMatchCount() const {
    const std::optional<platform::Match> first = matches ? matches->Item(0) : std::nullopt;
    return first ? first->GetSubMatches().Count() : 0;
}

// The engine reports a match's place in characters; callers work in bytes of
// the text, which is the subject brought back into code page 936. The returned
// text is searched for from the match's first byte, a whole character at a
// time. Starting exactly there (rather than somewhat before it) keeps an
// earlier equal text, or a start on the second byte of a character, from
// giving a wrong offset. A group's own place is not reported, so a group
// yields the first occurrence of its text within or after the match.
int RegexObject::BytePosition(const platform::Match& match, const Text& found) const {
    const std::u16string_view wide = matches->Subject();
    const std::size_t start =
        platform::Utf16ToGbk(wide.substr(0, static_cast<std::size_t>(match.FirstIndex()))).size();
    if (found.empty()) {
        return static_cast<int>(start);
    }
    // Case-sensitive unless the search ignored case.
    const bool ignoreCase = regExp && regExp->IgnoreCase();
    const int hit =
        text::Find(platform::Utf16ToGbk(wide), found, static_cast<int>(start) + 1, ignoreCase);
    return hit == -1 ? kPositionUnknown : hit - 1;
}

}  // namespace melvara::regex
