#include "platform/net/request_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include "remote_servers.h"
#else
#include "loopback_server.h"
#include "raw_server.h"
#include "test_certificates.h"
#endif

namespace melvara::platform {
namespace {

using test::RawServer;
using test::Reply;

TEST(RequestObjectTest, CreatedByNameOnly) {
    EXPECT_NE(CreateRequestObject("WinHttp.WinHttpRequest.5.1"), nullptr);
    EXPECT_NE(CreateRequestObject("winhttp.winhttprequest.5.1"), nullptr);
    EXPECT_EQ(CreateRequestObject("Adodb.Stream"), nullptr);
}

// The stand-in sends a header set twice twice; the system's object keeps the
// later one of a name.
#ifdef _WIN32
constexpr bool kHeaderSetTwiceGoesOutTwice = false;
#else
constexpr bool kHeaderSetTwiceGoesOutTwice = true;
#endif

// The header lines a request carries beyond the object's own defaults (the
// system's object adds an Accept and a User-Agent line of its own), without
// trailing blanks.
std::vector<std::string> SetLinesOf(const std::string& request) {
    std::vector<std::string> lines;
    for (std::string line : test::HeaderLinesOf(request)) {
        line.erase(line.find_last_not_of(' ') + 1);
        if (!kHeaderSetTwiceGoesOutTwice &&
            (line == "Accept: */*" || line.starts_with("User-Agent: "))) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

// The response's header lines come without the status line on both objects
// (wine's own object puts it first): the status is a member of its own.
TEST(RequestObjectTest, HeadersSentAsSetAndResponseReadBack) {
    RawServer server({{Reply("201 Created", "X-A: 1\r\nX-B: 2\r\n", "body"),
                       test::CannedReply::Then::KeepOpen}});
    auto object = CreateRequestObject(kRequestObjectName);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->SetRequestHeader("Early", "1"));  // before Open
    ASSERT_TRUE(object->Open("GET", server.Url("/a"), false));
    EXPECT_TRUE(object->SetRequestHeader("X-Twice", "1"));
    EXPECT_TRUE(object->SetRequestHeader("x-twice", "2"));
    EXPECT_TRUE(object->SetRequestHeader("Empty", ""));
    EXPECT_FALSE(object->SetRequestHeader("", "v"));
    EXPECT_FALSE(object->SetRequestHeader("Bad", "a\r\nInjected: 1"));
    EXPECT_TRUE(object->SetCredentials("user", "pw", kCredentialsForServer));
    ASSERT_TRUE(object->Send(std::string()));
    EXPECT_EQ(object->Status(), 201);
    EXPECT_EQ(object->GetAllResponseHeaders(), u"X-A: 1\r\nX-B: 2\r\nContent-Length: 4\r\n");
    EXPECT_EQ(object->ResponseBody(), (std::vector<std::uint8_t>{'b', 'o', 'd', 'y'}));
    ASSERT_EQ(server.Requests().size(), 1u);
    if (kHeaderSetTwiceGoesOutTwice) {
        EXPECT_THAT(SetLinesOf(server.Requests()[0]),
                    testing::ElementsAre("Authorization: Basic dXNlcjpwdw==", "X-Twice: 1",
                                         "x-twice: 2", "Empty:"));
    } else {
        EXPECT_THAT(SetLinesOf(server.Requests()[0]),
                    testing::UnorderedElementsAre("Authorization: Basic dXNlcjpwdw==", "x-twice: 2",
                                                  "Empty:"));
    }

    // Open again: headers and credentials go, the response is dropped.
    ASSERT_TRUE(object->Open("GET", server.Url("/b"), false));
    EXPECT_EQ(object->Status(), 0);
    ASSERT_TRUE(object->Send(std::vector<std::uint8_t>{}));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_THAT(SetLinesOf(server.Requests()[1]), testing::IsEmpty());
}

TEST(RequestObjectTest, AsynchronousOrUnopenedRequestsAreRefused) {
    auto object = CreateRequestObject(kRequestObjectName);
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_FALSE(object->Open("GET", "http://h.localhost/", true));
    EXPECT_FALSE(object->Send(std::string()));
    // Only http and https are fetched: refused when opened or when sent.
    object->Open("GET", "ftp://h.localhost/", false);
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_TRUE(object->ResponseBody().empty());
    EXPECT_EQ(object->Status(), 0);
}

#ifdef _WIN32
// No fetch sets the ignore flags any more. The system's object under wine
// refuses them (E_NOTIMPL): certificates are verified whatever is asked.
TEST(RequestObjectTest, CertificatesAreVerified) {
    test::RawServer backend({{Reply("200 OK", "", "page")}});
    const test::TlsFront untrusted("unknown-ca", backend.Port());
    auto object = CreateRequestObject(kRequestObjectName);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->Open("GET", untrusted.Url("/"), false));
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_EQ(object->LastError(), TransferError::Certificate);
    EXPECT_EQ(object->Status(), 0);

    constexpr long kIgnoreAll =
        kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreCertCnInvalid | kIgnoreCertDateInvalid;
    object->SetOption(kOptionSslErrorIgnoreFlags, kIgnoreAll);
    ASSERT_TRUE(object->Open("GET", untrusted.Url("/"), false));
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_EQ(object->LastError(), TransferError::Certificate);
}

// A body shorter than its announced length is no body.
TEST(RequestObjectTest, ACutBodyIsNoResponse) {
    test::RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"}});
    auto object = CreateRequestObject(kRequestObjectName);
    ASSERT_TRUE(object->Open("GET", server.Url("/"), false));
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_EQ(object->LastError(), TransferError::Incomplete);
    EXPECT_TRUE(object->ResponseBody().empty());
    EXPECT_EQ(object->GetAllResponseHeaders(), u"");
    EXPECT_EQ(object->Status(), 0);
}

#else
// No fetch sets the ignore flags any more, but the object still honours them.
TEST(RequestObjectTest, CertificatesAreVerifiedUnlessTheIgnoreFlagsSaySo) {
    test::LoopbackServer server(test::UntrustedCertificates());
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("page", "text/plain");
    });
    server.Start();
    auto object = CreateRequestObject(kRequestObjectName);
    ASSERT_TRUE(object->Open("GET", server.Url("/", "music.localhost"), false));
    EXPECT_FALSE(object->Send(std::string()));
    EXPECT_EQ(object->LastError(), TransferError::Certificate);
    EXPECT_EQ(object->Status(), 0);

    constexpr long kIgnoreAll =
        kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreCertCnInvalid | kIgnoreCertDateInvalid;
    ASSERT_TRUE(object->SetOption(kOptionSslErrorIgnoreFlags, kIgnoreAll));
    ASSERT_TRUE(object->Open("GET", server.Url("/", "music.localhost"), false));
    ASSERT_TRUE(object->Send(std::string()));
    EXPECT_EQ(object->LastError(), TransferError::None);
    EXPECT_EQ(object->Status(), 200);
}

#endif

}  // namespace
}  // namespace melvara::platform
