#include "app/unique_song_file_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace melvara::app {
namespace {

std::string Repeat(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// Names and IDs written in UTF-8 for reading; the program holds them in GBK.
std::vector<std::string> NamesFor(const std::vector<std::pair<std::string, std::string>>& songs) {
    std::vector<SongNaming> naming;
    for (const auto& [name, id] : songs) {
        naming.push_back({platform::Utf8ToGbk(name), platform::Utf8ToGbk(id)});
    }
    std::vector<std::string> names;
    for (const Text& name : UniqueSongFileNames(naming)) {
        names.push_back(platform::GbkToUtf8(name));
    }
    return names;
}

TEST(UniqueSongFileNames, EveryClashingLaterSongGetsItsIdAndTheFirstKeepsTheName) {
    const std::vector<std::pair<std::string, std::string>> songs = {
        {"春风/秋雨", "1"},   {"春风_秋雨", "2"},                   // equal after cleaning
        {"甜蜜蜜", "3"},      {"甜蜜蜜", "4"},                      // equal
        {".", "5"},           {"..", "6"},        {"", "7"},        // all become "_"
        {"Hello", "8"},       {"HELLO", "9"},     {"hello", "10"},  // letter case
        {"Ａｂ", "11"},       {"ａＢ", "12"},                       // full-width letters fold too
        {"独一无二", "13"},   {"甜蜜蜜", "4"},  // same ID again: a counter keeps it apart
        {"甜蜜蜜 (3)", "15"},                   // what a later song was renamed to
        {"x", "a/b"},         {"x", "a/b"},       {"x", "a_b"},  // IDs are cleaned like names
    };
    const std::vector<std::string> want = {
        "春风_秋雨.mp3", "春风_秋雨 (2).mp3",  "甜蜜蜜.mp3",     "甜蜜蜜 (4).mp3",
        "_.mp3",         "_ (6).mp3",          "_ (7).mp3",      "Hello.mp3",
        "HELLO (9).mp3", "hello (10).mp3",     "Ａｂ.mp3",       "ａＢ (12).mp3",
        "独一无二.mp3",  "甜蜜蜜 (4) (2).mp3", "甜蜜蜜 (3).mp3", "x.mp3",
        "x (a_b).mp3",   "x (a_b) (2).mp3",
    };
    EXPECT_EQ(NamesFor(songs), want);
    EXPECT_EQ(NamesFor(songs), want) << "a second run names them the same";
}

TEST(UniqueSongFileNames, NamesCutToTheSameLengthStayApartAndFit) {
    const std::string longName = Repeat("长", 100);
    const std::vector<std::pair<std::string, std::string>> songs = {
        {longName, "1"},
        {longName + "不同的结尾", "22"},
        {"a", Repeat("9", 300)},
        {"a", Repeat("9", 300) + "8"},
    };
    const std::vector<std::string> names = NamesFor(songs);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], Repeat("长", 83) + ".mp3");
    EXPECT_EQ(names[1], Repeat("长", 82) + " (22).mp3");
    EXPECT_EQ(names[2], "a.mp3");
    EXPECT_EQ(names[3], "a (" + Repeat("9", 64) + ").mp3");  // the ID is cut, not the name
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), 255u) << name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

}  // namespace
}  // namespace melvara::app
