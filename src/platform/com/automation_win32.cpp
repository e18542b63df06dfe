/*
 * Creates late-bound automation objects and calls their members. An object is created from its
 * ProgID as an in-process server and owned by a DispatchPtr, and arguments are wrapped in VARIANTs
 * that do not own what they point to. A member is called either by an id looked up once with
 * MemberId and then passed to InvokeMember, or by name through CallMember, which does both steps.
 * When a member raises an exception, InvokeMember returns that exception's own error code instead
 * of the generic one.
 */
#include "platform/com/automation_win32.h"

#include <algorithm>
#include <utility>

namespace melvara::platform {

DispatchPtr CreateAutomationObject(const wchar_t* progId) {
    CLSID clsid;
    if (FAILED(::CLSIDFromProgID(progId, &clsid))) {
        return nullptr;
    }
    IDispatch* object = nullptr;
    if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return DispatchPtr(object);
}

BstrPtr MakeBstr(std::u16string_view text) {
    // SysAllocStringLen copies exactly size units, so embedded zeros survive, and a failed
    // allocation yields a null BstrPtr.
    return BstrPtr(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                       static_cast<UINT>(text.size())));
}

std::u16string_view BstrText(BSTR text) {
    // A null BSTR reads as empty, and the length comes from the BSTR's stored length rather than
    // from a terminator.
    return text == nullptr
               ? std::u16string_view()
               : std::u16string_view(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
}

VARIANT BstrArg(const BstrPtr& text) {
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The VARIANT only borrows the string, so text must outlive the call and the VARIANT must
    // never be cleared.
    arg.bstrVal = text.get();
    return arg;
}

VARIANT IntArg(long value) {
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    return arg;
}

VARIANT BoolArg(bool value) {
    VARIANT arg;
    ::VariantInit(&arg);
    arg.vt = VT_BOOL;
    arg.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return arg;
}

std::optional<DISPID> MemberId(IDispatch* object, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return std::nullopt;
    }
    return id;
}

HRESULT InvokeMember(IDispatch* object, DISPID id, WORD kind, std::vector<VARIANT> args,
                     VARIANT* result) {
    std::reverse(args.begin(), args.end());  // IDispatch takes them last first
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // A property put must pass its value as the single named argument DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    const HRESULT called = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result,
                                          &exception, nullptr);
    if (called != DISP_E_EXCEPTION) {
        return called;
    }
    // The member's own error travels in the exception record.
    if (exception.pfnDeferredFillIn != nullptr) {
        exception.pfnDeferredFillIn(&exception);
    }
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    // The exception strings are freed because only the code is kept; a success scode falls back to
    // DISP_E_EXCEPTION, so the call still counts as failed.
    return FAILED(exception.scode) ? exception.scode : called;
}

HRESULT CallMember(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> args,
                   VARIANT* result) {
    const std::optional<DISPID> id = MemberId(object, name);
    if (!id) {
        return DISP_E_UNKNOWNNAME;
    }
    return InvokeMember(object, *id, kind, std::move(args), result);
}

}  // namespace melvara::platform
