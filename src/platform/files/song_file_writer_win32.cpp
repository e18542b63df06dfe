#include "platform/files/song_file_writer.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/files/song_temporary_names.h"
#include "platform/win32/win32_path.h"

namespace melvara::platform {

namespace {

// WriteFile takes at most a DWORD's worth at a time.
constexpr std::size_t kLargestWrite = 1u << 30;

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

// Deletes through the handle, so it is the file this writer made whatever its
// name is by now.
bool DeleteByHandle(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != 0;
}

}  // namespace

// A writer's handle lets others read and delete (the rename needs the latter)
// but not write. The sweep opens a candidate for deleting with no sharing at
// all, which fails while any writer, here or in another running copy of the
// program, still holds it: only files no one holds are leftovers.
std::size_t RemoveLeftoverSongTemporaries(const std::string& folder) {
    std::string prefix = folder.empty() ? std::string("./") : folder;
    if (prefix.back() != '/' && prefix.back() != '\\') {
        prefix += '/';
    }
    const std::wstring pattern = WidePath(prefix + "*");
    if (pattern.empty()) {
        return 0;
    }
    WIN32_FIND_DATAW entry{};
    HANDLE found = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const std::unique_ptr<void, decltype(&::FindClose)> search(found, &::FindClose);
    std::size_t removed = 0;
    do {
        const std::string name = Utf8FromWide(entry.cFileName);
        if (!IsSongTemporaryName(name) ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            continue;
        }
        const std::wstring path = WidePath(prefix + name);
        const Win32Handle file(
            ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file) {
            ++removed;  // gone when the handle closes
        }
    } while (::FindNextFileW(search.get(), &entry));
    return removed;
}

SongFileWriter::SongFileWriter(std::string targetPath,
                               std::shared_ptr<TemporaryFileRegistry> registry)
    : targetPath_(std::move(targetPath)), registry_(std::move(registry)) {
    if (targetPath_.empty() || targetPath_.back() == '/' || targetPath_.back() == '\\' ||
        WidePath(targetPath_).empty()) {
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = NewSongTemporaryPath(targetPath_);
        // Registered before it exists, so that no moment passes in which the
        // file is on disk and unknown to the registry.
        if (registry_ && !registry_->Add(candidate)) {
            return;
        }
        Win32Handle file(::CreateFileW(WidePath(candidate).c_str(), GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            if (registry_) {
                registry_->Remove(candidate);
            }
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return;
        }
        temporaryPath_ = std::move(candidate);
        file_ = std::move(file);
        if (registry_ && registry_->Closed()) {
            Discard();  // closed while the file was being made
        }
        return;
    }
}

SongFileWriter::~SongFileWriter() {
    Discard();
}

bool SongFileWriter::IsOpen() const {
    return static_cast<bool>(file_);
}

void SongFileWriter::Discard() {
    if (temporaryPath_.empty()) {
        return;
    }
    if (!DeleteByHandle(file_.get())) {
        ::DeleteFileW(WidePath(temporaryPath_).c_str());
    }
    file_.Close();
    if (registry_) {
        registry_->Remove(temporaryPath_);
    }
    temporaryPath_.clear();
}

bool SongFileWriter::WriteToFile(std::span<const std::uint8_t> bytes) {
    return WriteAll(file_.get(), bytes);
}

bool SongFileWriter::Commit() {
    if (!IsOpen() || failed_) {
        return false;
    }
    if (!::FlushFileBuffers(file_.get())) {
        return false;
    }
    // Taken back from the registry first: a closed registry is removing the
    // file (a held file goes only when its handle closes), so it must not
    // become the song.
    if (registry_ && !registry_->Remove(temporaryPath_)) {
        return false;
    }
    // Still open while it is renamed: a sweep in another copy of the program
    // must not take it for a leftover. The move is flushed before it returns.
    if (!::MoveFileExW(WidePath(temporaryPath_).c_str(), WidePath(targetPath_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    file_.Close();
    temporaryPath_.clear();
    return true;
}

}  // namespace melvara::platform
