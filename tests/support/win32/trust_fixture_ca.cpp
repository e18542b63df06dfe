// Makes the wine prefix the Windows tests run in trust the fixture host's test
// certificates: each certificate of the PEM bundle named by
// MELVARA_FIXTURE_CA_BUNDLE (a host path) goes into the machine's ROOT
// store, marked so that the next run replaces it instead of piling up. Meant
// for a throw-away wine prefix only; scripts/test-windows runs it.

#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr wchar_t kMark[] = L"Melvara test fixture";

struct StoreCloser {
    void operator()(void* store) const { CertCloseStore(store, 0); }
};
using StorePtr = std::unique_ptr<void, StoreCloser>;

struct ContextFreer {
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;

std::vector<std::string> PemBlocks(const std::string& bundle) {
    static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
    static const std::string kEnd = "-----END CERTIFICATE-----";
    std::vector<std::string> blocks;
    for (std::size_t at = bundle.find(kBegin); at != std::string::npos;
         at = bundle.find(kBegin, at)) {
        const std::size_t end = bundle.find(kEnd, at);
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back(bundle.substr(at, end + kEnd.size() - at));
        at = end;
    }
    return blocks;
}

std::vector<BYTE> DerOf(const std::string& pem) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return {};
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        return {};
    }
    der.resize(size);
    return der;
}

bool IsMarked(const CERT_CONTEXT* context) {
    wchar_t name[64] = {};
    DWORD size = sizeof name;
    return CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, name, &size) &&
           std::wstring(name) == kMark;
}

void RemoveMarked(HCERTSTORE store) {
    std::vector<ContextPtr> marked;
    for (const CERT_CONTEXT* context = CertEnumCertificatesInStore(store, nullptr);
         context != nullptr; context = CertEnumCertificatesInStore(store, context)) {
        if (IsMarked(context)) {
            marked.emplace_back(CertDuplicateCertificateContext(context));
        }
    }
    for (auto& context : marked) {
        CertDeleteCertificateFromStore(context.release());  // frees the context
    }
}

}  // namespace

int main() {
    const char* bundlePath = std::getenv("MELVARA_FIXTURE_CA_BUNDLE");
    if (bundlePath == nullptr || *bundlePath == '\0') {
        std::fprintf(stderr, "trust_fixture_ca: MELVARA_FIXTURE_CA_BUNDLE is not set\n");
        return 2;
    }
    // A host path: wine shows the host's root as drive Z:.
    std::string path = bundlePath;
    if (path.front() == '/') {
        path = "Z:" + path;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bundle{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::string> blocks = PemBlocks(bundle);
    if (blocks.empty()) {
        std::fprintf(stderr, "trust_fixture_ca: no certificate in %s\n", path.c_str());
        return 1;
    }
    // Wine hands out its ROOT system store as a copy in memory; the registry
    // store below it is what every process reads its trusted roots from.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\SystemCertificates\\Root", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "trust_fixture_ca: cannot open the ROOT registry key\n");
        return 1;
    }
    const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> keyOwner(
        key, &RegCloseKey);
    const StorePtr store(CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key));
    if (!store) {
        std::fprintf(stderr, "trust_fixture_ca: cannot open the ROOT store\n");
        return 1;
    }
    RemoveMarked(store.get());
    for (const std::string& pem : blocks) {
        const std::vector<BYTE> der = DerOf(pem);
        const ContextPtr context(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                              static_cast<DWORD>(der.size())));
        const CRYPT_DATA_BLOB mark{sizeof kMark,
                                   reinterpret_cast<BYTE*>(const_cast<wchar_t*>(kMark))};
        const CERT_CONTEXT* added = nullptr;
        if (!context ||
            !CertSetCertificateContextProperty(context.get(), CERT_FRIENDLY_NAME_PROP_ID, 0,
                                               &mark) ||
            !CertAddCertificateContextToStore(store.get(), context.get(),
                                              CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
            std::fprintf(stderr, "trust_fixture_ca: cannot add a certificate\n");
            return 1;
        }
        CertFreeCertificateContext(added);
    }
    return 0;
}
