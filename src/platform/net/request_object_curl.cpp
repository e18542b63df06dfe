/*
 * Stands in for the request object on libcurl. Each setter records into one TransferRequest; Send
 * copies it, adds the body and proxy credentials, and hands it to PerformTransfer, and the getters
 * read the kept TransferResult. Open resets the per-request parts and gates SetCredentials,
 * SetRequestHeader and Send. A failed Send leaves the response empty.
 */
#include "platform/net/request_object.h"

#include <new>
#include <utility>

#include "platform/net/curl_global.h"
#include "platform/net/transfer.h"
#include "platform/text/codepage.h"

namespace melvara::platform {

namespace {

class CurlRequestObject final : public RequestObject {
  public:
    bool SetTimeouts(long resolveMs, long connectMs, long sendMs, long receiveMs) override {
        // Stored without checks: any value, zero or negative included, is accepted.
        settings_.timeouts = {resolveMs, connectMs, sendMs, receiveMs};
        return true;
    }

    bool SetStallLimit(long bytes, long seconds) override {
        // A negative byte count is refused and the old limit kept; seconds is not checked here.
        if (bytes < 0) {
            return false;
        }
        settings_.stall = {bytes, seconds};
        return true;
    }

    bool SetProxy(int setting, const std::string& server) override {
        // Any other setting drops the proxy server; kProxySettingProxy with an empty server fails
        // and keeps the old one.
        if (setting == kProxySettingProxy) {
            if (server.empty()) {
                return false;
            }
            settings_.proxy = server;
        } else {
            settings_.proxy.clear();
        }
        return true;
    }

    bool Open(const std::string& method, const std::string& url, bool async) override {
        opened_ = false;
        settings_.headerLines.clear();
        settings_.serverCredentials = {};
        proxyCredentials_ = {};
        response_ = {};
        lastError_ = TransferError::None;
        // Only synchronous requests are supported, and only a real method name.
        if (async || method.empty() || url.empty() ||
            method.find_first_of(" \r\n") != std::string::npos) {
            return false;
        }
        settings_.method = method;
        settings_.url = WireUrl(url);
        opened_ = true;
        return true;
    }

    bool SetCredentials(const std::string& user, const std::string& password, int flags) override {
        if (!opened_) {
            return false;
        }
        if (flags == kCredentialsForProxy) {
            proxyCredentials_ = {true, user, password};
        } else if (flags == kCredentialsForServer) {
            settings_.serverCredentials = {true, user, password};
        } else {
            return false;
        }
        return true;
    }

    bool SetOption(int index, long value) override {
        switch (index) {
            case kOptionSslErrorIgnoreFlags:
                // The unknown-CA, wrong-usage or date bits turn off peer checks, only the CN bit
                // turns off host checks: 0x3300 turns off both, 0x1000 only the host check.
                settings_.verifyPeer =
                    (value & (kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreCertDateInvalid)) == 0;
                settings_.verifyHost = (value & kIgnoreCertCnInvalid) == 0;
                return true;
            case kOptionEnableRedirects:
                settings_.followRedirects = value != 0;
                return true;
            default:
                return false;
        }
    }

    bool SetRequestHeader(const std::string& name, const std::string& value) override {
        // The name must also lack a colon; the string_view lengths of 4 and 3 keep the NUL inside
        // each search set.
        if (!opened_ || name.empty() ||
            name.find_first_of(std::string_view(":\r\n\0", 4)) != std::string::npos ||
            value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return false;
        }
        // A header set twice goes on the wire twice, in the order set.
        settings_.headerLines.push_back(name + ": " + value);
        return true;
    }

    bool Send(const std::vector<std::uint8_t>& body) override {
        return Guarded([&] { return Perform(body); });
    }

    bool Send(const std::string& body) override {
        return Guarded(
            [&] { return Perform(std::vector<std::uint8_t>(body.begin(), body.end())); });
    }

    // Hands the body over instead of copying it: the fetch reads it once per request.
    std::vector<std::uint8_t> ResponseBody() override { return std::move(response_.body); }

    std::u16string GetAllResponseHeaders() override {
        std::string text;
        // Each stored line gets its CR LF here, so the text ends with one after the last line and
        // is empty before any response.
        for (const auto& line : response_.headerLines) {
            text += line;
            text += "\r\n";
        }
        return Utf8ToUtf16(text);
    }

    long Status() override { return response_.status; }

    TransferError LastError() override { return lastError_; }

  private:
    // Running out of memory fails the request, as every other failure does.
    template <typename F>
    bool Guarded(F&& send) {
        try {
            return send();
        } catch (const std::bad_alloc&) {
            // Whatever part of a response was built is dropped, and running out of memory is
            // reported as WriteFailed.
            response_ = {};
            lastError_ = TransferError::WriteFailed;
            return false;
        }
    }

    bool Perform(std::vector<std::uint8_t> body) {
        // The last response is dropped first, so a failing Send leaves Status at 0 and no body.
        response_ = {};
        if (!opened_) {
            lastError_ = TransferError::Other;
            return false;
        }
        // A copy: the body and proxy credentials added below never reach the kept settings.
        TransferRequest request = settings_;
        request.hasBody = !body.empty();
        request.body = std::move(body);
        // Proxy credentials are attached only when a proxy server is set.
        if (!request.proxy.empty()) {
            request.proxyCredentials = proxyCredentials_;
        }
        TransferResult result = PerformTransfer(request);
        lastError_ = result.error;
        // A response that did not arrive whole is no response: a cut body must
        // not look like a complete one.
        if (result.outcome != TransferOutcome::Complete) {
            // An incomplete transfer that reported no error still gets one, Incomplete, so
            // LastError is None only after success.
            if (lastError_ == TransferError::None) {
                lastError_ = TransferError::Incomplete;
            }
            return false;
        }
        response_ = std::move(result);
        return true;
    }

    // Settings that stay across Open calls, and the opened request's method,
    // address, headers and server credentials; the body is added per Send.
    TransferRequest settings_;
    TransferCredentials proxyCredentials_;  // used only with a proxy
    bool opened_ = false;

    TransferResult response_;
    TransferError lastError_ = TransferError::None;
};

}  // namespace

std::unique_ptr<RequestObject> NewSystemRequestObject() {
    // libcurl's global set-up must have succeeded before any object is made; otherwise creation
    // gives null.
    if (!EnsureCurlGlobal()) {
        return nullptr;
    }
    return std::make_unique<CurlRequestObject>();
}

}  // namespace melvara::platform
