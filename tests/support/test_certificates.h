#pragma once

// Certificates for the loopback TLS servers, generated once per test process
// into a temporary directory that is removed at exit.

#include <filesystem>

#include "local_ca/local_ca.h"

namespace melvara::test {

// Signed by the test CA, which TrustTestCa() makes the clients trust.
const tools::CertificateFiles& TestCertificates();
// Signed by a second CA that nobody trusts.
const tools::CertificateFiles& UntrustedCertificates();
// Self-signed for 127.0.0.1 and localhost, and trusted by TrustTestCa() as
// they are: one valid now, one whose validity ended yesterday. The pair tells
// an expiry apart from any other reason a certificate is refused.
const tools::CertificateFiles& TrustedSelfSignedCertificates();
const tools::CertificateFiles& ExpiredCertificates();
// Self-signed for "wrong.example" only, and trusted by TrustTestCa(): a
// certificate refused for its name alone, wherever the client connects.
const tools::CertificateFiles& WrongHostCertificates();
// A PEM bundle of the test CA and the trusted self-signed certificates.
const std::filesystem::path& TrustedBundle();
// Points CURL_CA_BUNDLE at TrustedBundle().
void TrustTestCa();

}  // namespace melvara::test
