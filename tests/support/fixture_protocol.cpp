#include "fixture_protocol.h"

#include <cstddef>

namespace melvara::test {

// Length-prefixes every field so fields may hold colons or any bytes: {"get", "ok"} becomes
// "3:get2:ok", and an empty field becomes "0:".
std::string EncodeFixtureMessage(const FixtureMessage& fields) {
    std::string bytes;
    for (const auto& field : fields) {
        bytes += std::to_string(field.size());
        bytes += ':';
        bytes += field;
    }
    return bytes;
}

std::optional<FixtureMessage> DecodeFixtureMessage(const std::string& bytes) {
    FixtureMessage fields;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t colon = bytes.find(':', at);
        // A prefix must be one to twelve digits ending at a colon, which bounds the length parsed
        // below.
        if (colon == std::string::npos || colon == at || colon - at > 12) {
            return std::nullopt;
        }
        std::size_t length = 0;
        for (std::size_t i = at; i < colon; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') {
                return std::nullopt;
            }
            length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
        }
        // Compared against what remains after the colon, so a length running past the end rejects
        // the whole message; empty input decodes to an empty list.
        if (length > bytes.size() - colon - 1) {
            return std::nullopt;
        }
        fields.push_back(bytes.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return fields;
}

}  // namespace melvara::test
