#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/automation_win32.h"
#include "platform/com/com.h"
#include "platform/net/request_object.h"
#include "platform/net/response_head.h"
#include "platform/net/response_watch.h"
#include "platform/net/transfer.h"
#include "platform/net/winhttp_errors_win32.h"
#include "platform/net/winhttp_win32.h"
#include "platform/text/codepage.h"
#include "text/unicode.h"

namespace melvara::platform {

namespace {

// A one-dimensional array of bytes in a variant, as the object takes and gives bodies.
class ByteArray {
  public:
    explicit ByteArray(const std::vector<std::uint8_t>& bytes) {
        SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        if (array == nullptr) {
            return;
        }
        void* data = nullptr;
        if (FAILED(::SafeArrayAccessData(array, &data))) {
            ::SafeArrayDestroy(array);
            return;
        }
        if (!bytes.empty()) {
            std::memcpy(data, bytes.data(), bytes.size());
        }
        ::SafeArrayUnaccessData(array);
        VARIANT* v = value_.get();
        v->vt = VT_ARRAY | VT_UI1;
        v->parray = array;
    }

    bool ok() const { return (*value_).vt == (VT_ARRAY | VT_UI1); }
    // Borrowed for one call.
    VARIANT Arg() const { return *value_; }

  private:
    Variant value_;
};

std::vector<std::uint8_t> BytesOf(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr ||
        ::SafeArrayGetDim(value.parray) != 1) {
        return {};
    }
    LONG lower = 0;
    LONG upper = -1;
    ::SafeArrayGetLBound(value.parray, 1, &lower);
    ::SafeArrayGetUBound(value.parray, 1, &upper);
    if (upper < lower) {
        return {};
    }
    void* data = nullptr;
    if (FAILED(::SafeArrayAccessData(value.parray, &data))) {
        return {};
    }
    const auto* first = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> bytes(first, first + (static_cast<std::size_t>(upper - lower) + 1));
    ::SafeArrayUnaccessData(value.parray);
    return bytes;
}

// Lines of a head text ended by CR LF.
std::vector<std::string> LinesOf(const std::string& head) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The object's texts come from code page 936 texts (the address as it goes on the wire).
BstrPtr GbkBstr(std::string_view gbk) {
    return MakeBstr(GbkToUtf16(gbk));
}

// Why a Send failed, from the object's error.
TransferError ErrorOfSend(HRESULT result) {
    if (result == E_OUTOFMEMORY) {
        return TransferError::WriteFailed;
    }
    if (HRESULT_FACILITY(result) != FACILITY_WIN32) {
        return TransferError::Other;
    }
    const unsigned long error = NormalisedWinHttpError(HRESULT_CODE(result));
    if (IsCertificateError(error)) {
        return TransferError::Certificate;
    }
    if (IsConnectError(error)) {
        return TransferError::CannotConnect;
    }
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return TransferError::TimedOut;
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return TransferError::Incomplete;
        default:
            return TransferError::Other;
    }
}

// The system's "WinHttp.WinHttpRequest.5.1", driven by member name. It holds
// its own COM initialisation for its lifetime, so it is used and destroyed on
// the thread that made it.
//
// The object reads a whole body itself and has no stall limit, and some
// versions never end a wait on a silent server: so it is opened asynchronously
// and watched while it receives (ResponseWatch), and aborted once a limit is
// passed. To the caller a Send still returns with the whole response.
class SystemRequestObject final : public RequestObject {
  public:
    explicit SystemRequestObject(DispatchPtr object) : object_(std::move(object)) {}

    bool SetTimeouts(long resolveMs, long connectMs, long sendMs, long receiveMs) override {
        const auto ms = [](long value) { return IntArg(value > 0 ? value : 0); };
        if (!Method(L"SetTimeouts", {ms(resolveMs), ms(connectMs), ms(sendMs), ms(receiveMs)})) {
            return false;
        }
        receiveTimeout_ = std::chrono::milliseconds(receiveMs > 0 ? receiveMs : 0);
        return true;
    }

    bool SetStallLimit(long bytes, long seconds) override {
        if (bytes < 0) {
            return false;
        }
        stall_ = {bytes, seconds};
        return true;
    }

    bool SetProxy(int setting, const std::string& server) override {
        if (setting == kProxySettingProxy && server.empty()) {
            return false;
        }
        const BstrPtr text = GbkBstr(server);
        return Method(L"SetProxy", {IntArg(setting), BstrArg(text)});
    }

    bool Open(const std::string& method, const std::string& url, bool async) override {
        responded_ = false;
        body_.clear();
        lastError_ = TransferError::None;
        // Only synchronous requests are supported, and only a real method name.
        if (async || method.empty() || url.empty() ||
            method.find_first_of(" \r\n") != std::string::npos) {
            return false;
        }
        method_ = method;
        const BstrPtr verb = GbkBstr(method);
        const BstrPtr address = MakeBstr(Utf8ToUtf16(WireUrl(url)));
        // Asynchronous underneath, so that Send can watch the response arrive.
        return Method(L"Open", {BstrArg(verb), BstrArg(address), BoolArg(true)});
    }

    bool SetCredentials(const std::string& user, const std::string& password, int flags) override {
        if (flags != kCredentialsForProxy && flags != kCredentialsForServer) {
            return false;
        }
        const BstrPtr name = GbkBstr(user);
        const BstrPtr secret = GbkBstr(password);
        return Method(L"SetCredentials", {BstrArg(name), BstrArg(secret), IntArg(flags)});
    }

    bool SetOption(int index, long value) override {
        return SUCCEEDED(CallMember(object_.get(), L"Option", DISPATCH_PROPERTYPUT,
                                    {IntArg(index), IntArg(value)}));
    }

    bool SetRequestHeader(const std::string& name, const std::string& value) override {
        // Refused as the stand-in refuses them: such a line would split the head.
        if (name.empty() ||
            name.find_first_of(std::string_view(":\r\n\0", 4)) != std::string::npos ||
            value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return false;
        }
        const BstrPtr headerName = GbkBstr(name);
        const BstrPtr headerValue = GbkBstr(value);
        return Method(L"SetRequestHeader", {BstrArg(headerName), BstrArg(headerValue)});
    }

    bool Send(const std::vector<std::uint8_t>& body) override {
        try {
            return Perform(body);
        } catch (const std::bad_alloc&) {
            responded_ = false;
            body_ = {};
            lastError_ = TransferError::WriteFailed;
            return false;
        }
    }

    // A text body goes on the wire as its bytes stand (code page 936): as bytes,
    // since the object would send a text as UTF-8.
    bool Send(const std::string& body) override {
        return Send(std::vector<std::uint8_t>(body.begin(), body.end()));
    }

    std::vector<std::uint8_t> ResponseBody() override { return std::move(body_); }

    // The header lines alone, each ended by CR LF, as the stand-in gives them:
    // the status is a member of its own, and some versions of the object put
    // the status line first.
    std::u16string GetAllResponseHeaders() override {
        return responded_ ? HeaderText() : std::u16string();
    }

    long Status() override { return responded_ ? status_ : 0; }

    TransferError LastError() override { return lastError_; }

  private:
    // The object's head as the stand-in gives it, whether or not the response
    // is whole yet.
    std::u16string HeaderText() {
        Variant text;
        if (FAILED(CallMember(object_.get(), L"GetAllResponseHeaders", DISPATCH_METHOD, {},
                              text.get())) ||
            (*text).vt != VT_BSTR) {
            return {};
        }
        return HeaderLinesOnly(BstrText((*text).bstrVal));
    }

    static std::u16string HeaderLinesOnly(std::u16string_view all) {
        all = all.substr(0, all.find(u'\0'));  // wine's text ends in a zero unit and CR LF
        std::u16string lines;
        bool first = true;
        while (!all.empty()) {
            std::size_t end = all.find(u"\r\n");
            const std::u16string_view line = all.substr(0, end);
            all.remove_prefix(end == std::u16string_view::npos ? all.size() : end + 2);
            const bool statusLine = first && line.substr(0, 5) == u"HTTP/";
            first = false;
            if (!line.empty() && !statusLine) {
                lines.append(line).append(u"\r\n");
            }
        }
        return lines;
    }

    // Whether the body is as long as the head announced (bodies without an
    // announced length end with their framing, which the object checks).
    bool BodyWhole() {
        if (!BodyFollows(status_)) {
            return true;
        }
        const std::vector<std::string> lines = HeadLines();
        if (HasInvalidLength(lines)) {
            return false;
        }
        const std::optional<std::uint64_t> announced = AnnouncedLength(lines);
        return !announced || *announced == body_.size();
    }

    std::vector<std::string> HeadLines() {
        std::string head;
        text::EncodeUtf8(HeaderText(), head);
        return LinesOf(head);
    }

    // Whether a response of this status to this request carries a body.
    bool BodyFollows(long status) const {
        return status != 204 && status != 304 && method_ != "HEAD";
    }

    // The status, once the response's head has come.
    std::optional<long> CurrentStatus() {
        Variant status;
        if (FAILED(CallMember(object_.get(), L"Status", DISPATCH_PROPERTYGET, {}, status.get())) ||
            FAILED(::VariantChangeType(status.get(), status.get(), 0, VT_I4))) {
            return std::nullopt;
        }
        return (*status).lVal;
    }

    // What can be seen of a response still arriving: the object answers for
    // its status and head once they have come. Its body is left alone until
    // it is whole: wine's object crashes when it is read while it grows.
    ResponseWatch::Sight Seen() {
        ResponseWatch::Sight sight;
        const std::optional<long> status = CurrentStatus();
        if (!status) {
            return sight;
        }
        sight.headArrived = true;
        if (BodyFollows(*status)) {
            const std::vector<std::string> lines = HeadLines();
            // A head whose body's end cannot be known is judged once it is whole.
            if (!HasInvalidLength(lines)) {
                sight.announcedLength = AnnouncedLength(lines);
            }
        }
        return sight;
    }

    // Waits for the sent request's whole response in slices of a second,
    // looking at it between them; false (with the error set, the request
    // aborted) once it failed or passed a limit.
    bool AwaitResponse() {
        ResponseWatch watch(stall_, receiveTimeout_, kMaxPageBytes, ResponseWatch::Clock::now());
        for (;;) {
            Variant finished;
            const HRESULT waited = CallMember(object_.get(), L"WaitForResponse", DISPATCH_METHOD,
                                              {IntArg(1)}, finished.get());
            if (FAILED(waited)) {
                lastError_ = ErrorOfSend(waited);
                Method(L"Abort", {});
                return false;
            }
            if ((*finished).vt == VT_BOOL && (*finished).boolVal != VARIANT_FALSE) {
                return true;
            }
            const TransferError verdict = watch.Look(ResponseWatch::Clock::now(), Seen());
            if (verdict != TransferError::None) {
                lastError_ = verdict;
                Method(L"Abort", {});
                return false;
            }
        }
    }

    bool Method(const wchar_t* name, std::vector<VARIANT> args) {
        return SUCCEEDED(CallMember(object_.get(), name, DISPATCH_METHOD, std::move(args)));
    }

    bool Perform(const std::vector<std::uint8_t>& body) {
        responded_ = false;
        body_.clear();
        std::vector<VARIANT> args;
        const ByteArray bytes(body);
        if (!body.empty()) {
            if (!bytes.ok()) {
                lastError_ = TransferError::WriteFailed;
                return false;
            }
            args.push_back(bytes.Arg());
        }
        const HRESULT sent = CallMember(object_.get(), L"Send", DISPATCH_METHOD, std::move(args));
        if (FAILED(sent)) {
            lastError_ = ErrorOfSend(sent);
            return false;
        }
        if (!AwaitResponse()) {
            return false;
        }
        const std::optional<long> status = CurrentStatus();
        Variant responseBody;
        if (!status || FAILED(CallMember(object_.get(), L"ResponseBody", DISPATCH_PROPERTYGET, {},
                                         responseBody.get()))) {
            lastError_ = TransferError::Incomplete;
            return false;
        }
        body_ = BytesOf(*responseBody);
        status_ = *status;
        // The object has read the whole body by now; a page over the cap is
        // still no page, as on the stand-in.
        if (body_.size() > kMaxPageBytes) {
            body_ = {};
            lastError_ = TransferError::TooLarge;
            return false;
        }
        // The object takes a connection that closes early for the body's end:
        // a cut body must not look like a complete one.
        if (!BodyWhole()) {
            body_ = {};
            lastError_ = TransferError::Incomplete;
            return false;
        }
        responded_ = true;
        lastError_ = TransferError::None;
        return true;
    }

    ComScope com_;  // outlives the object: declared first, destroyed last
    DispatchPtr object_;
    StallLimit stall_;
    std::chrono::milliseconds receiveTimeout_{0};
    std::string method_;
    bool responded_ = false;
    long status_ = 0;
    std::vector<std::uint8_t> body_;
    TransferError lastError_ = TransferError::None;
};

}  // namespace

std::unique_ptr<RequestObject> NewSystemRequestObject() {
    const ComScope com;  // the object's own scope takes over once it exists
    DispatchPtr object = CreateAutomationObject(L"WinHttp.WinHttpRequest.5.1");
    if (!object) {
        return nullptr;
    }
    return std::make_unique<SystemRequestObject>(std::move(object));
}

}  // namespace melvara::platform
