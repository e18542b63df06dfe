#include "platform/files/song_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/song_temporary_names.h"

namespace melvara::platform {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

bool SyncFolder(const std::string& folder) {
    const UniqueFd directory(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.Get() >= 0 && fsync(directory.Get()) == 0;
}

}  // namespace

std::size_t RemoveLeftoverSongTemporaries(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> directory(opendir(folder.empty() ? "." : folder.c_str()));
    if (!directory) {
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = readdir(directory.get())) {
        if (!IsSongTemporaryName(entry->d_name)) {
            continue;
        }
        // A writer holds a lock on its file for as long as it lives, also in
        // another running copy of the program: only unlocked files are leftovers.
        const UniqueFd file(openat(dirfd(directory.get()), entry->d_name,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.Get() < 0 || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat info {};
        if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (unlinkat(dirfd(directory.get()), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

SongFileWriter::SongFileWriter(std::string targetPath,
                               std::shared_ptr<TemporaryFileRegistry> registry)
    : targetPath_(std::move(targetPath)), registry_(std::move(registry)) {
    if (targetPath_.empty() || targetPath_.back() == '/' ||
        targetPath_.find('\0') != std::string::npos) {
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = NewSongTemporaryPath(targetPath_);
        // Registered before it exists, so that no moment passes in which the
        // file is on disk and unknown to the registry.
        if (registry_ && !registry_->Add(candidate)) {
            return;
        }
        UniqueFd file(open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file.Get() < 0) {
            if (registry_) {
                registry_->Remove(candidate);
            }
            if (errno == EEXIST) {
                continue;
            }
            return;
        }
        temporaryPath_ = std::move(candidate);
        file_ = std::move(file);
        flock(file_.Get(), LOCK_EX | LOCK_NB);  // marks it as in use (see above)
        if (registry_ && registry_->Closed()) {
            Discard();  // closed while the file was being made
        }
        return;
    }
}

SongFileWriter::~SongFileWriter() {
    Discard();
}

void SongFileWriter::Discard() {
    if (temporaryPath_.empty()) {
        return;
    }
    unlink(temporaryPath_.c_str());
    file_.Close();
    if (registry_) {
        registry_->Remove(temporaryPath_);
    }
    temporaryPath_.clear();
}

bool SongFileWriter::IsOpen() const {
    return file_.Get() >= 0;
}

bool SongFileWriter::WriteToFile(std::span<const std::uint8_t> bytes) {
    return WriteAll(file_.Get(), bytes);
}

bool SongFileWriter::Commit() {
    if (!IsOpen() || failed_) {
        return false;
    }
    // Still open (and locked) while it is renamed: a sweep for leftovers in
    // another copy of the program must not take it for one.
    if (fsync(file_.Get()) != 0 || rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        return false;
    }
    file_.Close();
    if (registry_) {
        registry_->Remove(temporaryPath_);
    }
    temporaryPath_.clear();
    // The song is in place; a folder that cannot be flushed only risks the
    // name after a power loss, not the song's bytes.
    SyncFolder(FolderOf(targetPath_));
    return true;
}

}  // namespace melvara::platform
