#pragma once

// Owners and calls for late-bound automation objects on Windows: an IDispatch
// reference, a BSTR, a VARIANT, each released on every way out, and calls to
// members by name. COM must be initialised on the calling thread.

#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace melvara::platform {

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

// Null when the name is unknown or COM cannot create the object.
DispatchPtr CreateAutomationObject(const wchar_t* progId);

BstrPtr MakeBstr(std::u16string_view text);
std::u16string_view BstrText(BSTR text);

// Arguments, by value: they are only borrowed for the call.
VARIANT BstrArg(const BstrPtr& text);
VARIANT IntArg(long value);
VARIANT BoolArg(bool value);

// The id of a member, for objects whose members are called many times; none
// when the object has no such member.
std::optional<DISPID> MemberId(IDispatch* object, const wchar_t* name);

// Calls a member by its id with args in the order the member takes them; the
// HRESULT of the call, or the member's own error when it raised one.
HRESULT InvokeMember(IDispatch* object, DISPID id, WORD kind, std::vector<VARIANT> args,
                     VARIANT* result = nullptr);

// Calls a member by name with args in the order the member takes them; the
// HRESULT of the call (DISP_E_UNKNOWNNAME when the object has no such member),
// or the member's own error when it raised one.
HRESULT CallMember(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> args,
                   VARIANT* result = nullptr);

}  // namespace melvara::platform
