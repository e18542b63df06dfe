#pragma once

// The folder typed into FolderBox, made into the path the songs go to. It is
// read from the box as the user sees it (not through code page 936, which
// would turn characters it cannot hold into '?' and so name another folder).

#include <string>
#include <string_view>

namespace melvara::app {

struct DownloadFolder {
    std::string path;          // the operating system's form (UTF-8); "" when refused
    std::string_view refusal;  // the notice to show (GBK) when refused, else ""
};

// Trims white space (as Unicode defines it) at both ends and expands a leading
// "~" or "~/" to home (the operating system's form). Refuses an empty folder
// and one that holds no valid text (an unpaired surrogate, a zero character),
// which no path on disk could match exactly.
DownloadFolder ResolveDownloadFolder(std::u16string_view typed, std::string_view home);

}  // namespace melvara::app
