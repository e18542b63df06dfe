#include "platform/files/song_file_writer.h"

#include "platform/files/temporary_file_registry.h"

namespace melvara::platform {

bool SongFileWriter::Write(std::span<const std::uint8_t> bytes) {
    // Once the registry is closed the program is ending: no more bytes.
    if (!IsOpen() || failed_ || (registry_ && registry_->Closed())) {
        return false;
    }
    if (!WriteToFile(bytes)) {
        failed_ = true;
        return false;
    }
    written_ += bytes.size();
    return true;
}

}  // namespace melvara::platform
