#include "app/unique_song_file_names.h"

#include <cstddef>
#include <set>
#include <string>

#include "app/song_file_name.h"
#include "platform/text/case_folding.h"
#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

// A song ID is as untrusted as a name; a long one is cut so the name keeps room.
constexpr std::size_t kMaxIdBytes = 64;

// Two names that a case-insensitive disk takes for one file give one key.
std::u16string ClashKey(const Text& fileName) {
    return platform::FoldCase(platform::GbkToUtf16(fileName));
}

// "<name><suffix>.mp3", the name cut so that the whole fits on disk.
Text WithSuffix(const Text& name, const Text& suffix) {
    const std::size_t suffixBytes = platform::GbkToUtf8(suffix).size();
    return SongFileName(name, kMaxFileNameBytes - kSongFileExtension.size() - suffixBytes) +
           suffix + Text(kSongFileExtension);
}

}  // namespace

std::vector<Text> UniqueSongFileNames(const std::vector<SongNaming>& songs) {
    std::vector<Text> names;
    names.reserve(songs.size());
    std::set<std::u16string> taken;
    for (const SongNaming& song : songs) {
        const Text id = SongFileName(song.songId, kMaxIdBytes);
        Text fileName = WithSuffix(song.name, "");
        for (int attempt = 1; taken.contains(ClashKey(fileName)); ++attempt) {
            const Text counter = attempt == 1 ? Text() : " (" + std::to_string(attempt) + ")";
            fileName = WithSuffix(song.name, " (" + id + ")" + counter);
        }
        taken.insert(ClashKey(fileName));
        names.push_back(std::move(fileName));
    }
    return names;
}

}  // namespace melvara::app
