/*
 * Makes and recognises the names of temporary song files. NewSongTemporaryPath puts a prefix, 16
 * random hex digits and the ".part" suffix into the target's folder. IsSongTemporaryName accepts
 * exactly that shape, with either ".part" or ".tmp" at the end, so the leftover sweep removes only
 * files named this way.
 */
#include "platform/files/song_temporary_names.h"

#include <cstdio>
#include <random>

#include "platform/files/song_file_writer.h"

namespace melvara::platform {

namespace {

constexpr std::string_view kTemporaryPrefix = ".melvara-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::string_view kEarlierTemporarySuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

std::string RandomDigits() {
    // Seeded once per thread from random_device, so threads draw without a lock and each has its
    // own sequence.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char buffer[kRandomDigits + 1];
    // "%016llx" zero-pads to exactly 16 lower-case hex digits, the form IsSongTemporaryName
    // checks; the buffer holds them plus the terminator.
    std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(generator()));
    return buffer;
}

}  // namespace

std::string NewSongTemporaryPath(const std::string& targetPath) {
    // For "C:/songs/a.mp3" the folder is "C:/songs/"; with no separator it is "", which puts the
    // file in the current directory.
    const std::size_t slash = targetPath.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    return folder + std::string(kTemporaryPrefix) + RandomDigits() + std::string(kTemporarySuffix);
}

bool IsSongTemporaryName(std::string_view fileName) {
    if (!fileName.starts_with(kTemporaryPrefix)) {
        return false;
    }
    std::string_view rest = fileName.substr(kTemporaryPrefix.size());
    if (rest.size() < kRandomDigits) {
        return false;
    }
    for (const char c : rest.substr(0, kRandomDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    rest.remove_prefix(kRandomDigits);
    return rest == kTemporarySuffix || rest == kEarlierTemporarySuffix;
}

}  // namespace melvara::platform
