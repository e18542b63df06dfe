/*
 * Generates TLS certificate sets for the tests, each on first use and held in a function-local
 * static, so concurrent first calls still build it once and later calls return the same files. A
 * GeneratedCertificates pairs a temporary directory of its own with the files written into it, and
 * the directory is deleted when the statics are destroyed at exit. Sets come either from
 * tools::GenerateCertificates or from SelfSigned, which builds a P-256 key and a certificate that
 * is its own issuer. TrustedBundle concatenates the CA files of four sets, leaving the untrusted
 * one out, and TrustTestCa points CURL_CA_BUNDLE at that bundle.
 */
#include "test_certificates.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "local_ca/openssl_handles.h"

namespace melvara::test {

namespace {

class TempDir {
  public:
    // The process id keeps parallel test processes apart; within one process each set must pass a
    // distinct name, as the accessors below do, or two sets would share one directory and delete
    // it together.
    explicit TempDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("melvara-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // A failed removal is ignored because the destructor runs during static destruction and
        // must not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct GeneratedCertificates {
    TempDir dir;
    tools::CertificateFiles files;
    // dir is declared before files, so it is built first and its directory exists when
    // WriteCertificates writes into it.
    GeneratedCertificates(const std::string& name, const tools::CertificatePems& pems)
        : dir(name), files(tools::WriteCertificates(pems, dir.path())) {}
};

// OpenSSL reports success as 1; callers that get a pointer or another success value map it to 1 or
// 0 before passing it in.
void Check(int ok, const char* what) {
    if (ok != 1) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

// write is a plain function pointer, which the capture-less lambdas below convert to. The memory
// BIO collects the PEM text, and its length comes from BIO_get_mem_data because the data is not
// NUL-terminated.
std::string Pem(int (*write)(BIO*, void*), void* object) {
    tools::BioPtr bio(BIO_new(BIO_s_mem()));
    Check(bio && write(bio.get(), object) == 1 ? 1 : 0, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// A self-signed certificate for the given common name and subjectAltName entries, valid between
// the two offsets from now (in days). As its own issuer it also stands in the CA file.
tools::CertificatePems SelfSigned(long fromDays, long toDays, const char* commonName = "localhost",
                                  const char* altNames = "IP:127.0.0.1,DNS:localhost") {
    tools::PkeyPtr key(EVP_EC_gen("P-256"));
    tools::X509Ptr cert(X509_new());
    Check(key && cert ? 1 : 0, "new");
    Check(X509_set_version(cert.get(), X509_VERSION_3), "version");
    long serial = 0;
    // RAND_bytes fills the whole long, and the mask below keeps only the low 31 bits, so the
    // serial is never negative.
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial), "serial");
    Check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial & 0x7FFFFFFF), "serial");
    // Offsets are in seconds: SelfSigned(-30, -1) sets notBefore 30 * 86400 = 2592000 s ago and
    // notAfter 86400 s ago, which gives an expired certificate.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400) ? 1 : 0, "from");
    Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400) ? 1 : 0, "to");
    X509_NAME* name = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0),
          "name");
    // Using the subject as the issuer name makes the certificate self-issued, so it verifies
    // against itself once it is listed as a CA.
    Check(X509_set_issuer_name(cert.get(), name), "issuer");
    Check(X509_set_pubkey(cert.get(), key.get()), "key");
    X509V3_CTX context;
    // With no config database, altNames must hold literal entries; passing cert as both issuer and
    // subject lets the extension code read either one.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    tools::X509ExtensionPtr names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altNames));
    Check(names ? X509_add_ext(cert.get(), names.get(), -1) : 0, "subjectAltName");
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0 ? 1 : 0, "sign");

    const std::string certificate =
        Pem([](BIO* bio, void* x) { return PEM_write_bio_X509(bio, static_cast<X509*>(x)); },
            cert.get());
    const std::string privateKey = Pem(
        [](BIO* bio, void* k) {
            return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0,
                                            nullptr, nullptr);
        },
        key.get());
    return {certificate, certificate, privateKey};
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const tools::CertificateFiles& TestCertificates() {
    // If generation throws, the exception propagates and the static stays uninitialised, so the
    // next call tries again.
    static const GeneratedCertificates certificates("test-ca", tools::GenerateCertificates());
    return certificates.files;
}

const tools::CertificateFiles& UntrustedCertificates() {
    static const GeneratedCertificates certificates("untrusted-ca", tools::GenerateCertificates());
    return certificates.files;
}

const tools::CertificateFiles& TrustedSelfSignedCertificates() {
    // Valid from one day ago to 30 days ahead, so the current time falls well inside the validity
    // period.
    static const GeneratedCertificates certificates("self-signed", SelfSigned(-1, 30));
    return certificates.files;
}

const tools::CertificateFiles& ExpiredCertificates() {
    static const GeneratedCertificates certificates("expired", SelfSigned(-30, -1));
    return certificates.files;
}

const tools::CertificateFiles& WrongHostCertificates() {
    static const GeneratedCertificates certificates(
        "wrong-host", SelfSigned(-1, 30, "wrong.example", "DNS:wrong.example"));
    return certificates.files;
}

const std::filesystem::path& TrustedBundle() {
    static const TempDir dir("trusted");
    // The lambda runs once. UntrustedCertificates is left out so that its CA stays untrusted.
    static const std::filesystem::path bundle = [] {
        const std::filesystem::path path = dir.path() / "bundle.pem";
        std::ofstream out(path, std::ios::binary);
        for (const auto* files : {&TestCertificates(), &TrustedSelfSignedCertificates(),
                                  &ExpiredCertificates(), &WrongHostCertificates()}) {
            // A file that cannot be opened adds nothing, since a failed stream yields an empty
            // string.
            out << ReadFile(files->caCertificate);
        }
        return path;
    }();
    return bundle;
}

void TrustTestCa() {
    ::setenv("CURL_CA_BUNDLE", TrustedBundle().c_str(), 1);
}

}  // namespace melvara::test
