/*
 * Turns a GBK URL into its wire form: UTF-8, with the fragment dropped and the request target
 * percent-escaped byte by byte.
 */
#include <string>
#include <string_view>

#include "platform/net/transfer.h"
#include "platform/text/codepage.h"

namespace melvara::platform {

std::string EscapeRequestTarget(std::string_view target) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, space, DEL and each byte of a multi-byte sequence are escaped ("é"
        // becomes "%C3%A9"). "%" passes unchanged, so existing escapes survive.
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string WireUrl(std::string_view gbkUrl) {
    std::string url = GbkToUtf8(gbkUrl);
    url = url.substr(0, url.find('#'));
    const auto scheme = url.find("://");
    const auto targetStart =
        scheme == std::string::npos ? std::string::npos : url.find_first_of("/?", scheme + 3);
    if (targetStart == std::string::npos) {
        return url;
    }
    return url.substr(0, targetStart) + EscapeRequestTarget(url.substr(targetStart));
}

}  // namespace melvara::platform
