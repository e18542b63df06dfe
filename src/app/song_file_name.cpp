#include "app/song_file_name.h"

#include <string>

#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool IsGbkTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Characters some file system refuses in a name: '/' everywhere, the rest on Windows.
bool IsForbiddenAscii(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           std::string_view("/\\<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows opens a device instead of a file for these, with any extension and
// with blanks or dots before it ("con .mp3", "Nul..mp3").
bool IsDeviceName(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = AsciiUpper(c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

Text SongFileName(std::string_view name, std::size_t maxUtf8Bytes) {
    Text result;
    std::size_t utf8Bytes = 0;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        std::string_view unit = name.substr(pos, 1);
        std::size_t unitUtf8 = 1;
        bool replace = false;
        if (lead < 0x80) {
            replace = IsForbiddenAscii(lead);
        } else if (IsGbkLead(lead) && pos + 1 < name.size() &&
                   IsGbkTrail(static_cast<unsigned char>(name[pos + 1]))) {
            unit = name.substr(pos, 2);
            unitUtf8 = platform::GbkToUtf8(unit).size();
            // A character without a Unicode form cannot be named reliably.
            replace = unitUtf8 == 0;
        } else {
            replace = true;
        }
        if (replace) {
            unitUtf8 = 1;
        }
        if (utf8Bytes + unitUtf8 > maxUtf8Bytes) {
            break;
        }
        if (replace) {
            result += '_';
        } else {
            result.append(unit);
        }
        utf8Bytes += unitUtf8;
        pos += unit.size();
    }
    if (result.empty() || result == "." || result == "..") {
        return "_";
    }
    if (IsDeviceName(result)) {
        // Cut again with the mark in front; a name starting with '_' is no device.
        // Appended, not "_" + name: GCC 12 at -O3 misreads that as an
        // overlapping copy (a false -Wrestrict).
        std::string marked(1, '_');
        marked += name;
        return SongFileName(marked, maxUtf8Bytes);
    }
    return result;
}

}  // namespace melvara::app
