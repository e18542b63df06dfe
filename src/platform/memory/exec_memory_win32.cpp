#include <windows.h>

#include "platform/memory/exec_pages.h"

namespace melvara::platform::exec_pages {

std::size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void* MapWritable(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool MakeExecutable(void* pages, std::size_t size, std::size_t codeSize) {
    DWORD previous = 0;
    if (!VirtualProtect(pages, size, PAGE_EXECUTE_READ, &previous)) {
        return false;
    }
    return FlushInstructionCache(GetCurrentProcess(), pages, codeSize) != 0;
}

void Unmap(void* pages, std::size_t /*size*/) {
    // The whole reservation goes at once; the size must be 0 for MEM_RELEASE.
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace melvara::platform::exec_pages
