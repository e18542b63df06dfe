#pragma once

// Writing one song into its folder as it arrives, so that no one ever sees a
// part of it under the song's name: the bytes go into a hidden temporary file
// beside the target, which takes the target's name only once it is whole and
// on disk. Paths here are the operating system's (UTF-8; on Windows the W calls
// get their UTF-16 form).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/temporary_file_registry.h"
#if defined(_WIN32)
#include "platform/win32/win32_handle.h"
#else
#include "platform/posix/unique_fd.h"
#endif

namespace melvara::platform {

// True for the names this program gives its temporary files and no others:
// ".melvara-", 16 lower-case hex digits, ".part" (or ".tmp", as earlier versions wrote them).
bool IsSongTemporaryName(std::string_view fileName);

// Removes the folder's temporary files that no writer holds any more (left by a
// program that was killed). Touches only names IsSongTemporaryName accepts;
// returns how many were removed.
std::size_t RemoveLeftoverSongTemporaries(const std::string& folder);

class SongFileWriter {
  public:
    // Makes the temporary file in targetPath's folder and registers it, unless
    // the registry (may be null) is closed. Check IsOpen().
    SongFileWriter(std::string targetPath, std::shared_ptr<TemporaryFileRegistry> registry);
    // Removes the temporary file unless it was committed.
    ~SongFileWriter();
    SongFileWriter(const SongFileWriter&) = delete;
    SongFileWriter& operator=(const SongFileWriter&) = delete;

    bool IsOpen() const;
    // Appends bytes; false once any write failed or the registry was closed.
    bool Write(std::span<const std::uint8_t> bytes);
    std::uint64_t BytesWritten() const { return written_; }

    // Flushes the file to disk, renames it over the target and flushes the
    // folder. False (the target untouched) when anything failed before the rename.
    bool Commit();

  private:
    void Discard();
    // Hands every byte to the open file (the backend's one write loop).
    bool WriteToFile(std::span<const std::uint8_t> bytes);

    std::string targetPath_;
    std::string temporaryPath_;
    std::shared_ptr<TemporaryFileRegistry> registry_;
#if defined(_WIN32)
    Win32Handle file_;
#else
    UniqueFd file_;
#endif
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace melvara::platform
