#pragma once

// Directories and files, addressed by GBK paths with '/' as the separator. The
// paths are converted to UTF-8 for the operating system (and from there to
// UTF-16 on Windows). The "Os" forms take the operating system's path (UTF-8)
// as it is, for paths GBK cannot hold.

#include <string>
#include <string_view>

#include "text/text_types.h"

namespace melvara::platform {

inline constexpr int kFileAttributeDirectory = 16;

// 16 when the path names an existing directory, 0 otherwise.
int PathIsDirectory(std::string_view gbkPath);

// Creates every missing directory named up to the last '/' of the path ("a/b"
// creates "a" only, "a/b/" both). True when they all exist afterwards.
bool MakeSureDirectoryPathExists(std::string_view gbkPath);

// Creates the directory and every missing one above it. True when it is a
// directory afterwards.
bool CreateOsDirectories(const std::string& osPath);

// Removes one file. True when it was removed (on Windows a file that another
// handle still holds goes once that handle is closed).
bool RemoveOsFile(const std::string& osPath);

bool SetCurrentDirectory(std::string_view gbkPath);
bool SetCurrentOsDirectory(const std::string& osPath);

// A path as the system's users write it, for showing in the window: '/'
// between names on Linux, '\' on Windows. The program takes either back.
std::string OsPathForDisplay(std::string_view osPath);

// The directory that holds the running executable, without a trailing '/', in
// GBK; "." when it cannot be found.
Text RunDirectory();
// The same in the operating system's form, with every character kept.
std::string RunOsDirectory();

}  // namespace melvara::platform
