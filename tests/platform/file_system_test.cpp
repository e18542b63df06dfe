/*
 * Exercises the file-system helpers and SongFileWriter on real directories, each test inside a
 * Sandbox that is a fresh temporary directory removed with its contents when the test ends. The
 * GBK-taking functions receive GBK paths, while the checks go through std::filesystem in UTF-8, so
 * one entry is often named both ways. The SongFileWriter tests check that a target changes only on
 * Commit. They also check that drops, failures and closing the TemporaryFileRegistry leave no
 * temporaries behind, and that the leftover sweep removes only unheld temporaries the program
 * would have made.
 */
#include "platform/files/file_system.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/files/song_file_writer.h"
#include "platform/files/temporary_file_registry.h"
#include "platform/text/codepage.h"

namespace melvara::platform {
namespace {

namespace fs = std::filesystem;

// The two constants must name one entry: tests create it through kNameUtf8 and look it up through
// kNameGbk.
const std::string kNameGbk = "\xC7\xE7\xCC\xEC";  // 晴天
const std::string kNameUtf8 = "\xE6\x99\xB4\xE5\xA4\xA9";

// The paths here are UTF-8, as the operating-system forms under test take them.
fs::path P(const std::string& utf8) {
    // Building from a u8string makes std::filesystem read the bytes as UTF-8 everywhere; a plain
    // std::string would be read in the narrow code page on Windows.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(P(path), std::ios::binary);
    // Binary mode and istreambuf_iterator keep every byte, embedded NULs included; a file that
    // cannot be opened reads as "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& contents) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line reads it.
    std::ofstream(P(path), std::ios::binary) << contents;
}

// A fresh directory under the system's temporary folder, removed with everything in it.
class Sandbox {
  public:
    Sandbox() {
        // A random name keeps concurrent runs apart; if the directory already exists the
        // constructor throws rather than share it.
        std::mt19937_64 random{std::random_device{}()};
        const fs::path path =
            fs::temp_directory_path() / ("melvara-fs-" + std::to_string(random()));
        if (!fs::create_directory(path))
            throw std::runtime_error("no fresh sandbox directory");
        // The path is kept in UTF-8 so Root and Entry can append UTF-8 names to it.
        path_ = Utf8(path);
    }
    ~Sandbox() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(P(path_), ignored);
    }
    // A copy would remove the same directory a second time.
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The sandbox as a path prefix; its own name is ASCII, so it is GBK and UTF-8 alike.
    std::string Root() const { return path_ + "/"; }
    std::string Entry(const std::string& name) const { return path_ + "/" + name; }
    // Name -> contents of every entry ("" for a directory).
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> files;
        // Only direct children are listed; entries inside subdirectories are not.
        for (const auto& entry : fs::directory_iterator(P(path_))) {
            // A directory maps to "", so an empty file and a directory look alike in these maps.
            files[Utf8(entry.path().filename())] =
                entry.is_directory() ? std::string() : ReadFile(Utf8(entry.path()));
        }
        return files;
    }
    // Names of the program's temporary files in the sandbox.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(P(path_))) {
            // IsSongTemporaryName decides which names count; directories are skipped even when
            // their names match.
            if (entry.is_regular_file() && IsSongTemporaryName(Utf8(entry.path().filename()))) {
                names.push_back(Utf8(entry.path().filename()));
            }
        }
        return names;
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(P(path_)), fs::directory_iterator()));
    }

  private:
    std::string path_;
};

TEST(FileSystemTest, PathIsDirectoryGivesSixteenOnlyForDirectories) {
    Sandbox sandbox;
    fs::create_directory(P(sandbox.Root() + kNameUtf8));
    WriteFile(sandbox.Root() + "file", "x");
    // Root ends in a slash, and both a trailing slash and none give 16 for a directory.
    EXPECT_EQ(PathIsDirectory(sandbox.Root()), 16);
    EXPECT_EQ(PathIsDirectory(sandbox.Root() + kNameGbk), 16);
    EXPECT_EQ(PathIsDirectory(sandbox.Root() + kNameGbk + "/"), 16);
    // A file, a missing entry and an empty path all give 0.
    EXPECT_EQ(PathIsDirectory(sandbox.Root() + "file"), 0);
    EXPECT_EQ(PathIsDirectory(sandbox.Root() + "missing"), 0);
    EXPECT_EQ(PathIsDirectory(""), 0);
    // The 0 shows the NUL does not shorten the path to the sandbox itself, which would give 16.
    EXPECT_EQ(PathIsDirectory(sandbox.Root() + std::string("\0x", 2)), 0);  // cut short
}

TEST(FileSystemTest, MakeSureDirectoryPathExistsCreatesUpToTheLastSlash) {
    Sandbox sandbox;
    const std::string root = sandbox.Root();
    // Both levels are missing at first; the GBK name is created and then found through its UTF-8
    // spelling.
    EXPECT_TRUE(MakeSureDirectoryPathExists(root + "one/" + kNameGbk + "/"));
    EXPECT_TRUE(fs::is_directory(P(root + "one/" + kNameUtf8)));

    EXPECT_TRUE(MakeSureDirectoryPathExists(root + "two/three"));  // "three" is a file name
    EXPECT_TRUE(fs::is_directory(P(root + "two")));
    // Only directories up to the last slash are created; the part after it is left alone.
    EXPECT_FALSE(fs::exists(P(root + "two/three")));

    // Directories that already exist still count as success.
    EXPECT_TRUE(MakeSureDirectoryPathExists(root + "one/" + kNameGbk + "/"));  // already there

    WriteFile(root + "file", "x");
    // A file in the way makes creation fail, and the file stays a file.
    EXPECT_FALSE(MakeSureDirectoryPathExists(root + "file/sub/"));
    EXPECT_TRUE(fs::is_regular_file(P(root + "file")));
}

TEST(FileSystemTest, RunDirectoryAndCurrentDirectory) {
    const Text runDirectory = RunDirectory();
    ASSERT_FALSE(runDirectory.empty());
    // RunDirectory gives GBK text with no trailing slash, so the binary's name is appended after
    // one.
    EXPECT_NE(runDirectory.back(), '/');
#if defined(_WIN32)
    EXPECT_TRUE(fs::is_regular_file(P(GbkToUtf8(runDirectory) + "/platform_core_tests.exe")));
#else
    EXPECT_TRUE(fs::is_regular_file(P(GbkToUtf8(runDirectory) + "/platform_core_tests")));
#endif

    Sandbox sandbox;
    fs::create_directory(P(sandbox.Root() + kNameUtf8));
    // The current directory is process-wide, so it is saved and restored before the Sandbox
    // removes the folder and before later tests run.
    const fs::path previous = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectory(sandbox.Root() + kNameGbk));
    // The relative name resolves in the new current directory; the read at the end goes through
    // the absolute UTF-8 path.
    WriteFile("relative.txt", "here");
    EXPECT_FALSE(SetCurrentDirectory(sandbox.Root() + "missing"));
    EXPECT_FALSE(SetCurrentDirectory(""));
    fs::current_path(previous);
    EXPECT_EQ(ReadFile(sandbox.Root() + kNameUtf8 + "/relative.txt"), "here");

    // The operating system's forms keep characters GBK cannot hold.
    const std::string korean = sandbox.Root() + "\xED\x95\x9C/\xF0\x9F\x8E\xB5";  // 한/🎵
    // Both missing levels are created in one call.
    EXPECT_TRUE(CreateOsDirectories(korean));
    EXPECT_TRUE(fs::is_directory(P(korean)));
    ASSERT_TRUE(SetCurrentOsDirectory(korean));
    // equivalent is used instead of comparing strings, since the current path may be spelled
    // differently from the one given.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), P(korean)));
    fs::current_path(previous);
    EXPECT_FALSE(SetCurrentOsDirectory(sandbox.Root() + "missing"));
#if !defined(_WIN32)
    // On Linux the string must equal the resolved directory of the running executable exactly.
    EXPECT_EQ(RunOsDirectory(), fs::canonical("/proc/self/exe").parent_path().string());
#endif
    // The GBK and operating-system forms must name the same directory.
    EXPECT_TRUE(fs::equivalent(P(RunOsDirectory()), P(GbkToUtf8(RunDirectory()))));
}

TEST(FileSystemTest, PathsAreShownWithTheSystemsSeparator) {
#if defined(_WIN32)
    // Forward slashes become backslashes; existing backslashes and non-ASCII bytes are kept.
    EXPECT_EQ(OsPathForDisplay("C:/Users/\xED\x95\x9C/mp3/"), "C:\\Users\\\xED\x95\x9C\\mp3\\");
    EXPECT_EQ(OsPathForDisplay("C:\\a/b"), "C:\\a\\b");
#else
    EXPECT_EQ(OsPathForDisplay("/home/\xED\x95\x9C/mp3/"), "/home/\xED\x95\x9C/mp3/");
    EXPECT_EQ(OsPathForDisplay("a\\b"), "a\\b");  // a Linux name may hold a backslash
#endif
    EXPECT_EQ(OsPathForDisplay(""), "");
}

// The span views the string without copying. AsBytes("song") therefore relies on the temporary
// string living until the enclosing Write call returns.
std::span<const std::uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SongFileWriterTest, CommitPutsTheWholeSongInPlaceAndNothingElse) {
    Sandbox sandbox;
    const std::string target = sandbox.Entry("\xED\x95\x9C song.mp3");  // a character GBK lacks
    WriteFile(target, std::string(300, 'o'));                           // longer than the new song
    auto registry = std::make_shared<TemporaryFileRegistry>();
    {
        SongFileWriter writer(target, registry);
        ASSERT_TRUE(writer.IsOpen());
        // Opening creates exactly one temporary next to the target.
        EXPECT_EQ(sandbox.Temporaries().size(), 1u);
        // The embedded NUL is written through and later checked as part of the 8 bytes.
        EXPECT_TRUE(writer.Write(AsBytes(std::string("new\0", 4))));
        EXPECT_TRUE(writer.Write(AsBytes("song")));
        // While it is written the target still holds the earlier song.
        EXPECT_EQ(sandbox.Contents().at("\xED\x95\x9C song.mp3"), std::string(300, 'o'));
        EXPECT_TRUE(writer.Commit());
        registry->CloseAndRemoveAll();  // the song is no longer the registry's to remove
    }
    // The one expected entry shows the temporary is gone and the 300-byte song was replaced whole,
    // with no old bytes left past the new 8.
    const std::map<std::string, std::string> want = {
        {"\xED\x95\x9C song.mp3", std::string("new\0song", 8)}};
    EXPECT_EQ(sandbox.Contents(), want);
}

TEST(SongFileWriterTest, PathsLongerThanWindowsPlainPathLimit) {
    Sandbox sandbox;
    std::string folder = sandbox.Root();
    // Five levels of 60 letters and a slash make 5 × 61 = 305 characters of folders before the
    // sandbox prefix and the file name.
    for (int level = 0; level < 5; ++level) {
        folder += std::string(60, static_cast<char>('a' + level)) + "/";
    }
    ASSERT_TRUE(MakeSureDirectoryPathExists(folder));
    EXPECT_EQ(PathIsDirectory(folder), 16);
    const std::string target = folder + kNameUtf8 + ".mp3";
    // A null registry is allowed; the writer then works on its own.
    SongFileWriter writer(target, nullptr);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_TRUE(writer.Write(AsBytes("deep")));
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(ReadFile(target), "deep");
    // A committed write leaves no temporary, so the sweep finds 0.
    EXPECT_EQ(RemoveLeftoverSongTemporaries(folder), 0u);
}

TEST(SongFileWriterTest, UncommittedOrFailedWritesLeaveTheFolderAsItWas) {
    Sandbox sandbox;
    const std::string target = sandbox.Entry("song.mp3");
    WriteFile(target, "old contents");
    const std::map<std::string, std::string> before = sandbox.Contents();

    {  // dropped without a commit
        // Dropping the writer without Commit must remove its temporary and keep the old target.
        SongFileWriter writer(target, nullptr);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_TRUE(writer.Write(AsBytes("part of a song")));
    }
    EXPECT_EQ(sandbox.Contents(), before);

#if !defined(_WIN32)
    {  // a write that fails half way: the file size limit stops it after 1 KiB
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previousAction {};
        // With SIGXFSZ ignored, going past the size limit makes the write fail with an error
        // instead of killing the test process.
        sigaction(SIGXFSZ, &ignore, &previousAction);
        rlimit previousLimit{};
        getrlimit(RLIMIT_FSIZE, &previousLimit);
        rlimit small = previousLimit;
        // Only the soft limit is lowered, so the saved limit can be set back.
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        SongFileWriter writer(target, nullptr);
        // 64 KiB against a 1 KiB limit stops the write part way through.
        const bool written = writer.Write(AsBytes(std::string(64 * 1024, 'x')));
        // The limit and the signal are restored at once so later writes in the process are not
        // capped.
        setrlimit(RLIMIT_FSIZE, &previousLimit);
        sigaction(SIGXFSZ, &previousAction, nullptr);
        EXPECT_FALSE(written);
        // Once a write has failed the writer stays failed: further writes and Commit refuse.
        EXPECT_FALSE(writer.Write(AsBytes("more")));
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(sandbox.Contents(), before);
#endif

    // Targets that cannot be files at all.
    fs::create_directory(P(sandbox.Entry("folder")));
    // The targets are a directory, a file in a missing folder, a name with a trailing slash, an
    // empty path and a name with a NUL.
    for (const std::string& bad :
         {sandbox.Entry("folder"), sandbox.Entry("missing/song.mp3"), sandbox.Entry("trailing/"),
          std::string(), sandbox.Entry(std::string("nul\0.mp3", 8))}) {
        SongFileWriter writer(bad, nullptr);
        // The chain stops at the first refusal, so a failure at any stage passes the check.
        EXPECT_FALSE(writer.IsOpen() && writer.Write(AsBytes("x")) && writer.Commit()) << bad;
    }
    EXPECT_TRUE(fs::is_directory(P(sandbox.Entry("folder"))));
    EXPECT_FALSE(fs::exists(P(sandbox.Entry("missing"))));
    // Nothing was created by the bad targets, and the missing folder was not made.
    EXPECT_EQ(sandbox.Contents().size(), 2u);  // song.mp3 and folder
}

TEST(SongFileWriterTest, ClosingTheRegistryRemovesEveryFileInFlight) {
    Sandbox sandbox;
    auto registry = std::make_shared<TemporaryFileRegistry>();
    {
        SongFileWriter first(sandbox.Entry("one.mp3"), registry);
        SongFileWriter second(sandbox.Entry("two.mp3"), registry);
        ASSERT_TRUE(first.IsOpen() && second.IsOpen());
        EXPECT_TRUE(first.Write(AsBytes("one")));
        // One temporary per open writer exists before the registry closes.
        EXPECT_EQ(sandbox.Contents().size(), 2u);

        // Closing removes both temporaries even though both writers are still alive.
        registry->CloseAndRemoveAll();
#if !defined(_WIN32)
        // Windows removes a file that is still held when its last handle closes.
        EXPECT_TRUE(sandbox.Contents().empty());
#endif
        EXPECT_FALSE(first.Write(AsBytes("more")));
        EXPECT_FALSE(first.Commit());
        EXPECT_FALSE(second.Commit());
        // A closed registry refuses new writers.
        SongFileWriter late(sandbox.Entry("three.mp3"), registry);
        EXPECT_FALSE(late.IsOpen());
    }
    // Once the writers are destroyed, nothing is left on either system.
    EXPECT_TRUE(sandbox.Contents().empty());
}

TEST(SongFileWriterTest, LeftoverSweepRemovesOnlyOurUnheldTemporaries) {
    Sandbox sandbox;
    // Each kept name differs from the sweep's pattern in one respect, so the sweep must leave all
    // of them.
    const std::map<std::string, std::string> kept = {
        {"song.mp3", "a song"},
        {".melvara-0123456789abcdeX.part", "not hex"},
        {".melvara-0123456789abcdef.part.mp3", "longer"},
        {".melvara-ABCDEF0123456789.part", "upper case"},
        {"melvara-0123456789abcdef.part", "not hidden"},
        {".other-0123456789abcdef.part", "someone else's"},
    };
    for (const auto& [name, contents] : kept) {
        WriteFile(sandbox.Entry(name), contents);
    }
    WriteFile(sandbox.Entry(".melvara-0123456789abcdef.part"), "left by a killed run");
    // Both this name and the one above it match, so these are the two the sweep must remove.
    WriteFile(sandbox.Entry(".melvara-fedcba9876543210.tmp"), "left by an earlier version");
    fs::create_directory(P(sandbox.Entry(".melvara-1111111111111111.part")));  // not a file: kept
    // This writer's temporary is held open, so the sweep must keep it; its name is only found
    // afterwards through Temporaries.
    SongFileWriter inFlight(sandbox.Entry("busy.mp3"), nullptr);  // held: another run's
    ASSERT_TRUE(inFlight.IsOpen());

    EXPECT_EQ(RemoveLeftoverSongTemporaries(sandbox.Root()), 2u);
    std::map<std::string, std::string> want = kept;
    want[".melvara-1111111111111111.part"] = "";
    const std::vector<std::string> held = sandbox.Temporaries();
    ASSERT_EQ(held.size(), 1u);  // the writer's; the other two were removed
    // The held temporary is still open, so its contents are not compared; only its presence is
    // counted.
    want[held.front()] = "";
    auto contents = sandbox.Contents();
    // Equal counts show the two matching files were removed and nothing else was.
    EXPECT_EQ(contents.size(), want.size());
    for (const auto& [name, bytes] : kept) {
        EXPECT_EQ(contents[name], bytes) << name;
    }
    // A folder that does not exist gives 0 rather than an error.
    EXPECT_EQ(RemoveLeftoverSongTemporaries(sandbox.Entry("missing")), 0u);
}

}  // namespace
}  // namespace melvara::platform
