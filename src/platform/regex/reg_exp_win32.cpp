#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/regex/reg_exp.h"
#include "platform/regex/reg_exp_subject.h"

namespace melvara::platform {
namespace {

struct ReleaseDispatch {
    void operator()(IDispatch* object) const { object->Release(); }
};
using DispatchPtr = std::unique_ptr<IDispatch, ReleaseDispatch>;

struct FreeBstr {
    void operator()(OLECHAR* text) const { ::SysFreeString(text); }
};
using BstrPtr = std::unique_ptr<OLECHAR, FreeBstr>;

// A VARIANT that clears what it holds.
class Variant {
  public:
    Variant() { ::VariantInit(&value_); }
    ~Variant() { ::VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT& operator*() const { return value_; }

  private:
    VARIANT value_;
};

BstrPtr MakeBstr(std::u16string_view text) {
    return BstrPtr(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                       static_cast<UINT>(text.size())));
}

std::u16string_view BstrText(BSTR text) {
    return text == nullptr
               ? std::u16string_view()
               : std::u16string_view(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
}

std::optional<DISPID> MemberId(IDispatch* object, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return std::nullopt;
    }
    return id;
}

// Calls a member by its id. args are in the order the member takes them.
bool Call(IDispatch* object, DISPID id, WORD kind, std::vector<VARIANT> args, VARIANT* result) {
    std::reverse(args.begin(), args.end());  // IDispatch takes them last first
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    DISPID named = DISPID_PROPERTYPUT;
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return SUCCEEDED(
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr));
}

bool Get(IDispatch* object, DISPID id, Variant& result, std::vector<VARIANT> args = {}) {
    return Call(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), result.get());
}

VARIANT IntArg(int value) {
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    return arg;
}

// The value as a number; nullopt when it is none.
std::optional<long> AsLong(Variant& value) {
    if (FAILED(::VariantChangeType(value.get(), value.get(), 0, VT_I4))) {
        return std::nullopt;
    }
    return (*value).lVal;
}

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
    DispatchPtr object;
    bool ignoreCase = false;
    bool multiline = false;
    bool global = false;
    std::u16string pattern;

    bool PutBool(const wchar_t* name, bool value) {
        const std::optional<DISPID> id = MemberId(object.get(), name);
        VARIANT arg;
        ::VariantInit(&arg);
        arg.vt = VT_BOOL;
        arg.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return id && Call(object.get(), *id, DISPATCH_PROPERTYPUT, {arg}, nullptr);
    }

    bool PutPattern() {
        const std::optional<DISPID> id = MemberId(object.get(), L"Pattern");
        const BstrPtr text = MakeBstr(pattern);
        if (!id || !text) {
            return false;
        }
        VARIANT arg;
        ::VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = text.get();
        return Call(object.get(), *id, DISPATCH_PROPERTYPUT, {arg}, nullptr);
    }

    // The object takes the properties only now, so that each setter stays
    // infallible as the interface has it.
    bool Configure() {
        return object && PutBool(L"IgnoreCase", ignoreCase) && PutBool(L"Multiline", multiline) &&
               PutBool(L"Global", global) && PutPattern();
    }

    // Runs a method that takes the subject (and maybe more strings) first.
    bool Run(const wchar_t* method, std::u16string_view subject,
             std::optional<std::u16string_view> second, Variant& result) {
        const std::optional<DISPID> id = MemberId(object.get(), method);
        const BstrPtr subjectText = MakeBstr(subject);
        const BstrPtr secondText = second ? MakeBstr(*second) : nullptr;
        if (!id || !subjectText || (second && !secondText)) {
            return false;
        }
        std::vector<VARIANT> args(second ? 2 : 1);
        for (VARIANT& arg : args) {
            ::VariantInit(&arg);
            arg.vt = VT_BSTR;
        }
        args[0].bstrVal = subjectText.get();
        if (second) {
            args[1].bstrVal = secondText.get();
        }
        return Call(object.get(), *id, DISPATCH_METHOD, std::move(args), result.get());
    }
};

RegExp::RegExp() : impl_(std::make_unique<Impl>()) {
    CLSID classId{};
    void* created = nullptr;
    if (SUCCEEDED(::CLSIDFromProgID(L"VBScript.RegExp", &classId)) &&
        SUCCEEDED(
            ::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &created))) {
        impl_->object.reset(static_cast<IDispatch*>(created));
    }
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
    if (!count || *count < 0) {
        return nullptr;
    }
    // Matches give their place; groups only their text, kept one after the other.
    std::vector<std::size_t> bounds;
    std::u16string groupTexts;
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
    return std::make_shared<const MatchCollection>(std::move(subject), std::move(groupTexts),
                                                   groupCount < 0 ? 0 : groupCount,
                                                   std::move(bounds));
}

std::optional<std::u16string> RegExp::Replace(std::u16string_view subject,
                                              std::u16string_view replacement) {
    std::u16string storage;
    subject = ValidUtf16(subject, storage);
    Variant result;
    if (!impl_->Configure() || !impl_->Run(L"Replace", subject, replacement, result) ||
        (*result).vt != VT_BSTR) {
        return std::nullopt;
    }
    return std::u16string(BstrText((*result).bstrVal));
}

std::unique_ptr<RegExp> CreateRegExp() {
    auto regExp = std::make_unique<RegExp>();
    if (!regExp->impl_->object) {
        return nullptr;
    }
    return regExp;
}

}  // namespace melvara::platform
