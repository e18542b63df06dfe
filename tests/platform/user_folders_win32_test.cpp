/*
 * Windows tests. They check that the home and music folders the system reports come back as
 * "X:/..." paths with '/' between names and no trailing slash. They also check that
 * IsWritableDirectory accepts a directory, including one with a non-ASCII name given as UTF-8
 * bytes. It must reject a plain file, a missing path, an empty string and a string holding a NUL,
 * and leave no probe file behind.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/user_folders.h"

namespace melvara::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserFoldersWin32, HomeAndMusicFoldersAreTheSystemsInTheProgramsPathForm) {
    for (const std::string& folder : {CurrentUserHomeDirectory(), CurrentUserMusicDirectory()}) {
        SCOPED_TRACE(folder);
        ASSERT_GE(folder.size(), 3u);
        // "X:/...": absolute, '/' between names, no slash at the end.
        EXPECT_EQ(folder[1], ':');
        EXPECT_EQ(folder[2], '/');
        EXPECT_EQ(folder.find('\\'), std::string::npos);
        EXPECT_NE(folder.back(), '/');
    }
}

TEST(UserFoldersWin32, AWritableDirectoryIsOneWhereAFileCanBeMadeAndTheProbeGoes) {
    const fs::path root =
        fs::temp_directory_path() / ("melvara-writable-" + std::to_string(::GetCurrentProcessId()));
    const fs::path chinese = root / u8"音乐";
    fs::create_directories(chinese);
    std::ofstream(root / "file") << "x";

    EXPECT_TRUE(IsWritableDirectory(root.string()));
    EXPECT_TRUE(IsWritableDirectory(reinterpret_cast<const char*>(chinese.u8string().c_str())));
    EXPECT_FALSE(IsWritableDirectory((root / "file").string()));
    EXPECT_FALSE(IsWritableDirectory((root / "missing").string()));
    EXPECT_FALSE(IsWritableDirectory(""));
    EXPECT_FALSE(IsWritableDirectory(std::string("a\0b", 3)));
    // Nothing of the probes is left behind.
    EXPECT_TRUE(fs::is_empty(chinese));
    // Exactly two entries, the subfolder and "file", so any leftover probe would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
    fs::remove_all(root);
}

}  // namespace
}  // namespace melvara::platform
