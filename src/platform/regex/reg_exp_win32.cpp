/*
 * Runs regular expressions through the VBScript.RegExp automation object, calling it by dispatch
 * id at run time. The setters only record the options and the pattern in Impl. Each Execute or
 * Replace first pushes all of them onto the object through Configure, then invokes the method with
 * the subject as a BSTR. Execute walks the returned match collection through Count and Item,
 * looking up member ids once on the first match and on the first group collection. It flattens
 * every match's place and each group's text span into one bounds vector for MatchCollection.
 */
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/com/automation_win32.h"
#include "platform/regex/reg_exp.h"
#include "platform/regex/reg_exp_subject.h"

namespace melvara::platform {
namespace {

// Passes both the property-get and the method flag, so one helper serves Count, Item and the
// indexed Item(i); only the HRESULT decides success.
bool Get(IDispatch* object, DISPID id, Variant& result, std::vector<VARIANT> args = {}) {
    return SUCCEEDED(InvokeMember(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                  std::move(args), result.get()));
}

// The value as a number; nullopt when it is none.
std::optional<long> AsLong(Variant& value) {
    // Converts in place, with source and destination the same variant, so after success the
    // variant itself holds VT_I4 and lVal can be read from it directly.
    if (FAILED(::VariantChangeType(value.get(), value.get(), 0, VT_I4))) {
        return std::nullopt;
    }
    return (*value).lVal;
}

// The AddRef before wrapping gives the returned pointer a reference of its own, separate from the
// one still held in the variant.
DispatchPtr AsObject(Variant& value) {
    if ((*value).vt != VT_DISPATCH || (*value).pdispVal == nullptr) {
        return nullptr;
    }
    (*value).pdispVal->AddRef();
    return DispatchPtr((*value).pdispVal);
}

// The ids of one kind of object's members, looked up on its first instance.
template <std::size_t N>
std::optional<std::array<DISPID, N>> MemberIds(IDispatch* object,
                                               const std::array<const wchar_t*, N>& names) {
    std::array<DISPID, N> ids{};
    for (std::size_t i = 0; i < N; ++i) {
        // Stops at the first name the object does not know, so a partial id table is never
        // returned; every caller treats nullopt as failure of the whole call.
        const std::optional<DISPID> id = MemberId(object, names[i]);
        if (!id) {
            return std::nullopt;
        }
        ids[i] = *id;
    }
    return ids;
}

}  // namespace

// The caller has initialised COM on this thread, as for any automation object.
struct RegExp::Impl {
    // Null when the automation object could not be created; CreateRegExp refuses such an instance,
    // and Configure fails on it before any call.
    DispatchPtr object;
    bool ignoreCase = false;
    bool multiline = false;
    bool global = false;
    std::u16string pattern;

    // Sets one property by name, with the value as the single argument of a property put.
    bool Put(const wchar_t* name, VARIANT value) {
        return SUCCEEDED(CallMember(object.get(), name, DISPATCH_PROPERTYPUT, {value}));
    }

    bool PutPattern() {
        // A null BSTR from MakeBstr counts as failure rather than leaving the object with an older
        // pattern.
        const BstrPtr text = MakeBstr(pattern);
        return text && Put(L"Pattern", BstrArg(text));
    }

    // The object takes the properties only now, so that each setter stays
    // infallible as the interface has it.
    bool Configure() {
        // The && chain stops at the first failing put, and a null object stops it before any call
        // is made.
        return object && Put(L"IgnoreCase", BoolArg(ignoreCase)) &&
               Put(L"Multiline", BoolArg(multiline)) && Put(L"Global", BoolArg(global)) &&
               PutPattern();
    }

    // Runs a method that takes the subject (and maybe more strings) first.
    bool Run(const wchar_t* method, std::u16string_view subject,
             std::optional<std::u16string_view> second, Variant& result) {
        // The method id is looked up again on every call. Both strings are converted before the
        // single check: an absent second string is fine, but a present one that fails to convert
        // is not.
        const std::optional<DISPID> id = MemberId(object.get(), method);
        const BstrPtr subjectText = MakeBstr(subject);
        const BstrPtr secondText = second ? MakeBstr(*second) : nullptr;
        if (!id || !subjectText || (second && !secondText)) {
            return false;
        }
        // The subject goes first, then the optional second string, in the method's parameter
        // order.
        std::vector<VARIANT> args{BstrArg(subjectText)};
        if (second) {
            args.push_back(BstrArg(secondText));
        }
        return SUCCEEDED(
            InvokeMember(object.get(), *id, DISPATCH_METHOD, std::move(args), result.get()));
    }
};

RegExp::RegExp() : impl_(std::make_unique<Impl>()) {
    // A failed creation leaves object null instead of throwing; CreateRegExp is where that is
    // detected.
    impl_->object = CreateAutomationObject(L"VBScript.RegExp");
}

RegExp::~RegExp() = default;

bool RegExp::IgnoreCase() const {
    return impl_->ignoreCase;
}
void RegExp::SetIgnoreCase(bool value) {
    impl_->ignoreCase = value;
}
bool RegExp::Multiline() const {
    return impl_->multiline;
}
void RegExp::SetMultiline(bool value) {
    impl_->multiline = value;
}
bool RegExp::Global() const {
    return impl_->global;
}
void RegExp::SetGlobal(bool value) {
    impl_->global = value;
}
const std::u16string& RegExp::Pattern() const {
    return impl_->pattern;
}
void RegExp::SetPattern(std::u16string_view value) {
    impl_->pattern = value;
}

std::shared_ptr<const MatchCollection> RegExp::Execute(std::u16string subject) {
    // With no lone surrogate, FirstLoneSurrogate returns size() and nothing changes. Each
    // replacement is one unit for one, so the engine's offsets still index this same subject.
    ReplaceLoneSurrogates(subject, FirstLoneSurrogate(subject));
    Variant result;
    if (!impl_->Configure() || !impl_->Run(L"Execute", subject, std::nullopt, result)) {
        return nullptr;
    }
    const DispatchPtr matches = AsObject(result);
    if (!matches) {
        return nullptr;
    }
    const auto collectionIds =
        MemberIds<2>(matches.get(), std::array<const wchar_t*, 2>{L"Count", L"Item"});
    Variant countValue;
    if (!collectionIds || !Get(matches.get(), (*collectionIds)[0], countValue)) {
        return nullptr;
    }
    const std::optional<long> count = AsLong(countValue);
    // A negative count is rejected rather than treated as zero matches.
    if (!count || *count < 0) {
        return nullptr;
    }
    // Matches give their place; groups only their text, kept one after the other.
    std::vector<std::size_t> bounds;
    std::u16string groupTexts;
    // -1 means no match seen yet; every later match must report this same group count, so each
    // match takes the same number of bounds entries.
    int groupCount = -1;
    std::optional<std::array<DISPID, 3>> matchIds;
    std::optional<std::array<DISPID, 2>> groupIds;
    for (long index = 0; index < *count; ++index) {
        Variant item;
        if (!Get(matches.get(), (*collectionIds)[1], item, {IntArg(index)})) {
            return nullptr;
        }
        const DispatchPtr match = AsObject(item);
        if (!match) {
            return nullptr;
        }
        // Ids are looked up on the first match only and reused for every later one.
        if (!matchIds) {
            matchIds = MemberIds<3>(match.get(), std::array<const wchar_t*, 3>{
                                                     L"FirstIndex", L"Length", L"SubMatches"});
            if (!matchIds) {
                return nullptr;
            }
        }
        Variant first, length, groupsValue;
        if (!Get(match.get(), (*matchIds)[0], first) || !Get(match.get(), (*matchIds)[1], length) ||
            !Get(match.get(), (*matchIds)[2], groupsValue)) {
            return nullptr;
        }
        const std::optional<long> start = AsLong(first);
        const std::optional<long> size = AsLong(length);
        const DispatchPtr groups = AsObject(groupsValue);
        // Spans past the subject are rejected: a start of 5 and a length of 3 need at least 8
        // units. Both values are widened to size_t before adding, so the sum cannot overflow long.
        if (!start || !size || *start < 0 || *size < 0 || !groups ||
            static_cast<std::size_t>(*start) + static_cast<std::size_t>(*size) > subject.size()) {
            return nullptr;
        }
        if (!groupIds) {
            groupIds = MemberIds<2>(groups.get(), std::array<const wchar_t*, 2>{L"Count", L"Item"});
            if (!groupIds) {
                return nullptr;
            }
        }
        Variant groupCountValue;
        if (!Get(groups.get(), (*groupIds)[0], groupCountValue)) {
            return nullptr;
        }
        const std::optional<long> groupsHere = AsLong(groupCountValue);
        if (!groupsHere || *groupsHere < 0 || (groupCount >= 0 && *groupsHere != groupCount)) {
            return nullptr;
        }
        groupCount = static_cast<int>(*groupsHere);
        // Each match adds its start and end in the subject, then for each group that group's start
        // and end in groupTexts. A match at 4 of length 3 with groups "ab" and "", after 5 earlier
        // units of group text, adds 4, 7, 5, 7, 7, 7.
        bounds.push_back(static_cast<std::size_t>(*start));
        bounds.push_back(static_cast<std::size_t>(*start + *size));
        for (long group = 0; group < *groupsHere; ++group) {
            Variant text;
            if (!Get(groups.get(), (*groupIds)[1], text, {IntArg(group)})) {
                return nullptr;
            }
            // A group that did not take part is Empty; either way its text is "".
            const std::u16string_view value =
                (*text).vt == VT_BSTR ? BstrText((*text).bstrVal) : std::u16string_view();
            bounds.push_back(groupTexts.size());
            groupTexts.append(value);
            bounds.push_back(groupTexts.size());
        }
    }
    // With no matches groupCount is still -1 and is passed as 0.
    return std::make_shared<const MatchCollection>(std::move(subject), std::move(groupTexts),
                                                   groupCount < 0 ? 0 : groupCount,
                                                   std::move(bounds));
}

std::optional<std::u16string> RegExp::Replace(std::u16string_view subject,
                                              std::u16string_view replacement) {
    std::u16string storage;
    // The subject is not kept, so it is copied into storage only when it holds a lone surrogate.
    subject = ValidUtf16(subject, storage);
    Variant result;
    // A result that is not a string counts as failure.
    if (!impl_->Configure() || !impl_->Run(L"Replace", subject, replacement, result) ||
        (*result).vt != VT_BSTR) {
        return std::nullopt;
    }
    // The text is copied out while result still holds the BSTR.
    return std::u16string(BstrText((*result).bstrVal));
}

std::unique_ptr<RegExp> CreateRegExp() {
    auto regExp = std::make_unique<RegExp>();
    // Returns null instead of an object whose every call would fail.
    if (!regExp->impl_->object) {
        return nullptr;
    }
    return regExp;
}

}  // namespace melvara::platform
