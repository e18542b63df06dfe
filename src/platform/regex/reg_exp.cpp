#include <utility>

#include "platform/regex/reg_exp.h"
#include "platform/regex/reg_exp_subject.h"
#include "text/unicode.h"

namespace melvara::platform {
namespace {

// Whether the unit at `at` is a surrogate without its partner.
bool IsLoneSurrogateAt(std::u16string_view units, std::size_t at) {
    if (text::IsHighSurrogate(units[at])) {
        return at + 1 == units.size() || !text::IsLowSurrogate(units[at + 1]);
    }
    return text::IsLowSurrogate(units[at]) && (at == 0 || !text::IsHighSurrogate(units[at - 1]));
}

}  // namespace

std::size_t FirstLoneSurrogate(std::u16string_view units) {
    std::size_t at = 0;
    while (at < units.size() && !IsLoneSurrogateAt(units, at)) {
        ++at;
    }
    return at;
}

// Each lone surrogate from `from` on becomes U+FFFD, one unit for one, so every
// offset stays the same. Replacing one never makes a neighbour lone, so this
// can work in place. Checking once here lets each search skip the engine's own
// check, which would scan the rest of the subject every time.
void ReplaceLoneSurrogates(std::u16string& units, std::size_t from) {
    for (std::size_t at = from; at < units.size(); ++at) {
        if (IsLoneSurrogateAt(units, at)) {
            units[at] = text::kReplacementCharacter;
        }
    }
}

// subject as valid UTF-16, copied into storage only when it needs a change.
std::u16string_view ValidUtf16(std::u16string_view subject, std::u16string& storage) {
    const std::size_t first = FirstLoneSurrogate(subject);
    if (first == subject.size()) {
        return subject;
    }
    storage.assign(subject);
    ReplaceLoneSurrogates(storage, first);
    return storage;
}

std::optional<std::u16string_view> SubMatches::Item(int index) const {
    if (index < 0 || index >= count_) {
        return std::nullopt;
    }
    const std::size_t start = bounds_[2 * index];
    if (start == MatchCollection::kUnset) {
        return std::u16string_view();
    }
    return groups_.substr(start, bounds_[2 * index + 1] - start);
}

std::u16string_view Match::Value() const {
    return subject_.substr(bounds_[0], bounds_[1] - bounds_[0]);
}

MatchCollection::MatchCollection(std::u16string subject, int groupCount,
                                 std::vector<std::size_t> bounds)
    : subject_(std::move(subject)), groupCount_(groupCount), bounds_(std::move(bounds)) {}

MatchCollection::MatchCollection(std::u16string subject, std::u16string groupTexts, int groupCount,
                                 std::vector<std::size_t> bounds)
    : subject_(std::move(subject)),
      groupTexts_(std::move(groupTexts)),
      groupsInSubject_(false),
      groupCount_(groupCount),
      bounds_(std::move(bounds)) {}

int MatchCollection::Count() const {
    return static_cast<int>(bounds_.size() / (2 * (static_cast<std::size_t>(groupCount_) + 1)));
}

std::optional<Match> MatchCollection::Item(int index) const {
    if (index < 0 || index >= Count()) {
        return std::nullopt;
    }
    const std::size_t stride = 2 * (static_cast<std::size_t>(groupCount_) + 1);
    return Match(subject_, groupsInSubject_ ? std::u16string_view(subject_) : groupTexts_,
                 bounds_.data() + static_cast<std::size_t>(index) * stride, groupCount_);
}

}  // namespace melvara::platform
