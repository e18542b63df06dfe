// The fixture host as the Windows tests see it: real HTTPS from wine's WinHttp
// to servers running on Linux, with only the test certificates that should be
// trusted passing, and the remote fixtures behaving as the local ones do.

#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "remote_servers.h"

namespace melvara::test {
namespace {

// Each WinHttp handle is closed when its owner goes. In Get the request, connection and session
// owners are destroyed in that order, the reverse of their declaration.
struct InternetCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetPtr = std::unique_ptr<void, InternetCloser>;

// A failed fetch keeps the error code of the first failing WinHttp call; status and body hold
// whatever had arrived.
struct Fetched {
    DWORD error = 0;  // 0 when a response arrived
    DWORD status = 0;
    std::string body;
};

// One GET through the plain WinHttp API, certificates verified as by default.
Fetched Get(const std::string& url) {
    Fetched result;
    // Widens byte by byte, which converts only ASCII URLs correctly.
    const std::wstring wide(url.begin(), url.end());
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // WinHttpCrackUrl copies the host and path into these buffers, whose lengths are given in
    // characters.
    wchar_t host[256] = {};
    wchar_t path[1024] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 1024;
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) {
        result.error = GetLastError();
        return result;
    }
    const InternetPtr session(WinHttpOpen(L"melvara-fixture-test", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Each handle is opened only if the one before it was, so a failure leaves the later ones null
    // and the check below reads the error of the call that failed.
    const InternetPtr connection(session ? WinHttpConnect(session.get(), host, parts.nPort, 0)
                                         : nullptr);
    const InternetPtr request(
        connection
            ? WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)
            : nullptr);
    // 5000 ms each for resolving, connecting, sending and receiving.
    if (!request || !WinHttpSetTimeouts(request.get(), 5000, 5000, 5000, 5000) ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        result.error = GetLastError();
        return result;
    }
    // With WINHTTP_QUERY_FLAG_NUMBER the status arrives as a DWORD, and size is its length in
    // bytes.
    DWORD size = sizeof result.status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &result.status, &size,
                        WINHTTP_NO_HEADER_INDEX);
    // Reads until WinHttpReadData reports 0 bytes, the end of the body. An error stops the loop
    // but keeps what was already read.
    for (;;) {
        char buffer[4096];
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &read)) {
            result.error = GetLastError();
            break;
        }
        if (read == 0) {
            break;
        }
        result.body.append(buffer, read);
    }
    return result;
}

// Windows reports a refused certificate as a secure failure; wine reports
// it as a secure channel error.
bool IsCertificateRefusal(DWORD error) {
    return error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
}

TEST(FixtureHostTest, HttpsPassesOnlyWithATrustedCertificateForTheName) {
    // Two fixtures must succeed and three must be refused, one each for an unknown CA, an expired
    // certificate and a wrong name.
    const struct {
        const char* fixture;
        bool trusted;
    } cases[] = {
        {"SITE_HTTPS", true},     {"SELF_SIGNED_HTTPS", true}, {"UNKNOWN_CA_HTTPS", false},
        {"EXPIRED_HTTPS", false}, {"WRONG_HOST_HTTPS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Every fixture serves the same page, so each trusted one must return status 200 and the
        // body "page 7".
        const Fetched fetched = Get(FixtureUrl(c.fixture, "/down/7.htm"));
        if (c.trusted) {
            EXPECT_EQ(fetched.error, 0u);
            EXPECT_EQ(fetched.status, 200u);
            EXPECT_EQ(fetched.body, "page 7");
        } else {
            EXPECT_TRUE(IsCertificateRefusal(fetched.error)) << fetched.error;
        }
    }
}

TEST(FixtureHostTest, RemoteRawServersReplayAndRecordOverTls) {
    // A raw server with one canned 201 reply, reached over TLS through a front that uses the test
    // CA's certificate.
    RawServer raw({{Reply("201 Created", "X-Fixture: yes\r\n", "canned")}});
    const TlsFront front("trusted", raw.Port());
    const Fetched fetched = Get(front.Url("/song.mp3"));
    EXPECT_EQ(fetched.error, 0u);
    EXPECT_EQ(fetched.status, 201u);
    EXPECT_EQ(fetched.body, "canned");
    const auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The front passes the request through unchanged, so the raw server records the path as it was
    // sent.
    EXPECT_EQ(RequestLineOf(requests[0]), "GET /song.mp3 HTTP/1.1");

    // A plain catalog fixture answers through the same Get.
    EXPECT_EQ(Get(FixtureUrl("GZIP")).error, 0u);
    // A port nobody listens on is refused at once instead of timing out.
    EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/").error,
              static_cast<DWORD>(ERROR_WINHTTP_CANNOT_CONNECT));
}

}  // namespace
}  // namespace melvara::test
