/*
 * Tests how the Unix build finds the user's music folder and whether a folder is writable.
 * MusicDirectoryFromUserDirs is given the text of a user-dirs file and a fixed home.
 * UserMusicDirectory is given a {home, config home} pair and reads user-dirs.dirs from a temporary
 * tree the fixture builds. IsWritableDirectory is checked against a directory, a file, a missing
 * path, an empty path and a read-only folder. Before each test the fixture makes a unique home
 * with mkdtemp, and afterwards it deletes that home with everything in it.
 */
#include "platform/files/user_folders.h"
#include "platform/files/user_folders_xdg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace melvara::platform {
namespace {

namespace fs = std::filesystem;

// Only two quoted forms are accepted: "$HOME/..." with $HOME replaced by the given home, or an
// absolute path. A trailing slash is dropped, so "$HOME/" gives "/home/ann" and "/srv/music/"
// gives "/srv/music". Backslash escapes are undone. When the key appears twice, the later valid
// line wins. A CR before the newline is tolerated. In the last case the malformed second line
// leaves the earlier "/home/ann/a" standing.
TEST(MusicDirectoryFromUserDirs, ReadsTheFileFormsAndIgnoresTheRest) {
    const std::string kHome = "/home/ann";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         "/home/ann/Music"},
        {"XDG_MUSIC_DIR=\"$HOME/\xE9\x9F\xB3\xE4\xB9\x90\"", "/home/ann/\xE9\x9F\xB3\xE4\xB9\x90"},
        {"  XDG_MUSIC_DIR = \"/srv/music/\"\n", "/srv/music"},
        {"XDG_MUSIC_DIR=\"$HOME/My \\\"Best\\\" \\$ongs\"\n", "/home/ann/My \"Best\" $ongs"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", "/home/ann"},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", "/home/ann"},
        {"XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"$HOME/b\"\n", "/home/ann/b"},
        {"XDG_MUSIC_DIR=\"/x\"\r\n", "/x"},
        // Not the music folder, or not one of the two forms: nothing.
        {"", ""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Music\"\n", ""},
        {"#XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"XDG_MUSIC_DIRS=\"$HOME/Music\"\n", ""},
        {"XDG_MUSIC_DIR=\"Music\"\n", ""},
        {"XDG_MUSIC_DIR=$HOME/Music\n", ""},
        {"XDG_MUSIC_DIR=\"$HOMEDIR/Music\"\n", ""},
        {"XDG_MUSIC_DIR=\"$HOME/Music\n", ""},
        {"XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"broken\n", "/home/ann/a"},
    };
    for (const auto& c : cases) {
        // Streaming c.text names the failing input in the report, since the loop alone would not
        // say which case failed.
        EXPECT_EQ(MusicDirectoryFromUserDirs(c.text, kHome), c.expected) << c.text;
    }
}

// A home directory in a fresh temporary folder, removed with everything in it.
class UserMusicDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // pattern.data() gives one. If no folder can be made, the ASSERT ends the test before it
        // uses home_.
        std::string pattern = (fs::temp_directory_path() / "melvara-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives owner rights back to the folder IsWritableDirectory locks. The error_code
        // overloads keep a test that never made it, or a failed removal, from throwing in
        // TearDown.
        fs::permissions(home_ / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(home_, ignored);
    }

    void WriteUserDirs(const fs::path& configHome, const std::string& text) const {
        fs::create_directories(configHome);
        // Binary mode writes the text byte for byte, so cases such as "\r\n" reach the file
        // unchanged.
        std::ofstream(configHome / "user-dirs.dirs", std::ios::binary) << text;
    }

    fs::path home_;
};

TEST_F(UserMusicDirectoryTest, TakesTheConfiguredFolderElseMusicInHome) {
    const std::string home = home_.string();
    const fs::path custom = home_ / "custom-config";
    WriteUserDirs(home_ / ".config", "XDG_MUSIC_DIR=\"$HOME/Songs\"\n");
    WriteUserDirs(custom, "XDG_MUSIC_DIR=\"$HOME/\xE9\x9F\xB3\xE4\xB9\x90\"\n");  // 音乐
    WriteUserDirs(home_ / "no-music", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");

    // With no config home given, home/.config/user-dirs.dirs is read, so "$HOME/Songs" becomes
    // home + "/Songs".
    EXPECT_EQ(UserMusicDirectory({home, ""}), home + "/Songs");
    // A trailing slash on the home does not double up: the result is still home + "/Songs".
    EXPECT_EQ(UserMusicDirectory({home + "/", ""}), home + "/Songs");
    EXPECT_EQ(UserMusicDirectory({home, custom.string()}), home + "/\xE9\x9F\xB3\xE4\xB9\x90")
        << "XDG_CONFIG_HOME is used";
    // The relative config home is skipped, and the lookup falls back to home/.config, which holds
    // Songs.
    EXPECT_EQ(UserMusicDirectory({home, "custom-config"}), home + "/Songs")
        << "a relative XDG_CONFIG_HOME is ignored";
    // A config file without a music line, and a config home that does not exist, both fall back to
    // home + "/Music".
    EXPECT_EQ(UserMusicDirectory({home, (home_ / "no-music").string()}), home + "/Music");
    EXPECT_EQ(UserMusicDirectory({home, (home_ / "missing").string()}), home + "/Music");
}

TEST_F(UserMusicDirectoryTest, NoAnswerWithoutAHomeAndEveryCharacterKept) {
    EXPECT_EQ(UserMusicDirectory({"", ""}), "");
    // A home that is empty or relative yields no answer at all, not a guess.
    EXPECT_EQ(UserMusicDirectory({"relative/home", ""}), "");
    const fs::path config = home_ / "config";
    WriteUserDirs(config, "XDG_MUSIC_DIR=\"$HOME/\xF0\x9F\x8E\xB5\"\n");  // an emoji
    EXPECT_EQ(UserMusicDirectory({home_.string(), config.string()}),
              home_.string() + "/\xF0\x9F\x8E\xB5")
        << "a name GBK cannot hold is carried as it stands";
}

TEST_F(UserMusicDirectoryTest, IsWritableDirectory) {
    std::ofstream(home_ / "file") << "x";
    EXPECT_TRUE(IsWritableDirectory(home_.string()));
    EXPECT_FALSE(IsWritableDirectory((home_ / "file").string()));
    EXPECT_FALSE(IsWritableDirectory((home_ / "missing").string()));
    EXPECT_FALSE(IsWritableDirectory(""));

    fs::create_directory(home_ / "locked");
    fs::permissions(home_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not stop the superuser, so the locked case is only checked for other
    // users.
    if (geteuid() != 0) {  // root may write anywhere
        EXPECT_FALSE(IsWritableDirectory((home_ / "locked").string()));
    }
}

}  // namespace
}  // namespace melvara::platform
