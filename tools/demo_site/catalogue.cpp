/*
 * Builds the song lists the demo site serves and checks them. DefaultCatalogue is a fixed list of
 * twenty songs, GeneratedCatalogue a numbered list of any length, and CatalogueProblem returns the
 * first rule a song breaks, or an empty string.
 */
#include "demo_site/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <set>

namespace melvara::tools {

std::vector<Song> DefaultCatalogue() {
    static constexpr std::array<const char*, 20> kNames = {
        "茉莉花",         "康定情歌", "在那遥远的地方", "草原之夜",       "南泥湾",
        "绣金匾",         "小河淌水", "敖包相会",       "浏阳河",         "洪湖水浪打浪",
        "让我们荡起双桨", "我的祖国", "红梅赞",         "映山红",         "北京的金山上",
        "送战友",         "乡恋",     "军港之夜",       "月亮代表我的心", "半个月亮爬上来",
    };
    std::vector<Song> songs;
    songs.reserve(kNames.size());
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        Song song;
        // Ids step by 7 from lg20301: lg20301, lg20308, lg20315 and so on.
        song.id = "lg" + std::to_string(20301 + i * 7);
        song.name = kNames[i];
        // Indices 1, 4, 7 and so on get GBK pages, the rest UTF-8.
        song.pageEncoding = i % 3 == 1 ? PageEncoding::Gbk : PageEncoding::Utf8;
        // The modulo binds before the addition, so sizes stay within 96..255 KiB: index 1 gives 96
        // + 37 = 133 KiB, and index 5 gives 96 + 185 % 160 = 121 KiB.
        song.mp3Size = (96 + 37 * i % 160) * 1024;
        songs.push_back(std::move(song));
    }
    // One song with two MP3 links and one with none, so both cases appear in the default list.
    songs[6].mp3Links = 2;
    songs[12].mp3Links = 0;
    return songs;
}

std::vector<Song> GeneratedCatalogue(std::size_t count, std::size_t mp3Size) {
    std::vector<Song> songs;
    songs.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        std::array<char, 32> number{};
        // Zero-padded to four digits, so 1 becomes t0001; from 10000 on the number just grows, as
        // in t10000. Thirty-two bytes hold any size_t in decimal.
        std::snprintf(number.data(), number.size(), "%04zu", i);
        Song song;
        song.id = std::string("t") + number.data();
        song.name = std::string("测试歌曲 ") + number.data();
        // Odd numbers get UTF-8 pages and even numbers GBK, so t0001 is UTF-8 and t0002 is GBK.
        song.pageEncoding = i % 2 == 0 ? PageEncoding::Gbk : PageEncoding::Utf8;
        song.mp3Size = mp3Size;
        songs.push_back(std::move(song));
    }
    return songs;
}

std::string CatalogueProblem(const std::vector<Song>& songs) {
    std::set<std::string> ids;
    for (const Song& song : songs) {
        // At most 64 characters. The cast to unsigned char keeps non-ASCII bytes from reaching
        // isalnum as negative values.
        const bool idOk =
            !song.id.empty() && song.id.size() <= 64 &&
            std::all_of(song.id.begin(), song.id.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
            });
        if (!idOk) {
            return "bad song id \"" + song.id + "\"";
        }
        // A failed insert means an earlier song already used this id.
        if (!ids.insert(song.id).second) {
            return "duplicate song id \"" + song.id + "\"";
        }
        if (song.mp3Links < 0 || song.mp3Links > 2) {
            return "song " + song.id + ": mp3Links must be 0, 1 or 2";
        }
        // A drop point exactly at mp3Size is accepted.
        if (song.dropAfterBytes && *song.dropAfterBytes > song.mp3Size) {
            return "song " + song.id + ": drop point beyond the end of the body";
        }
        // Equal neighbours pass is_sorted, so a hold offset may repeat. The last hold must lie
        // strictly inside the body, so a song with mp3Size 0 can have no holds.
        if (!std::is_sorted(song.holdsAt.begin(), song.holdsAt.end()) ||
            (!song.holdsAt.empty() && song.holdsAt.back() >= song.mp3Size)) {
            return "song " + song.id + ": hold points must ascend within the body";
        }
        // An empty label passes, since all_of over an empty range is true.
        const bool labelOk =
            std::all_of(song.charsetLabel.begin(), song.charsetLabel.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
            });
        if (!labelOk) {
            return "song " + song.id + ": bad charset label";
        }
    }
    return {};
}

}  // namespace melvara::tools
