#pragma once

// The names of the temporary files songs are written into, shared by the
// writer backends.

#include <string>

namespace melvara::platform {

// A fresh temporary path in targetPath's folder: ".melvara-", 16 random
// lower-case hex digits, ".part".
std::string NewSongTemporaryPath(const std::string& targetPath);

}  // namespace melvara::platform
