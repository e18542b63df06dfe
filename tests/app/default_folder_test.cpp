/*
 * Checks ChooseFolderPlace on a table of cases. A writable run directory keeps the base there with
 * an "mp3" subfolder. Otherwise the music folder becomes the base with a "Melvara" subfolder, and
 * an empty music folder falls back to the run directory.
 */
#include "app/default_folder.h"

#include <string>

#include <gtest/gtest.h>

namespace melvara::app {
namespace {

TEST(ChooseFolderPlace, BesideTheProgramWhenWritableElseInTheMusicFolder) {
    const struct {
        std::string runDirectory;
        bool writable;
        std::string music;
        std::string base;
        std::string folder;
    } cases[] = {
        {"/opt/melvara", true, "/home/ann/Music", "/opt/melvara", "/opt/melvara/mp3/"},
        {"/usr/bin", false, "/home/ann/Music", "/home/ann/Music", "/home/ann/Music/Melvara/"},
        {"/usr/bin", false, "/home/ann/Music/", "/home/ann/Music", "/home/ann/Music/Melvara/"},
        {"/usr/bin", false, "/", "/", "/Melvara/"},
        // No music folder to be had: the old place, whose failure the download reports.
        {"/usr/bin", false, "", "/usr/bin", "/usr/bin/mp3/"},
    };
    // A trailing slash on the music folder is dropped from the base. The root stays "/", and its
    // subfolder becomes "/Melvara/" with no doubled slash.
    for (const auto& c : cases) {
        const FolderPlace place = ChooseFolderPlace(c.runDirectory, c.writable, c.music);
        EXPECT_EQ(place.baseDirectory, c.base) << c.runDirectory << " " << c.music;
        EXPECT_EQ(place.defaultFolder, c.folder) << c.runDirectory << " " << c.music;
    }
}

}  // namespace
}  // namespace melvara::app
