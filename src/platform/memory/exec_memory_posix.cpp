/*
 * The POSIX backend of exec_pages: anonymous private mappings from mmap, switched to read-execute
 * with mprotect, with the instruction cache flushed over the copied code.
 */
#include <sys/mman.h>
#include <unistd.h>

#include "platform/memory/exec_pages.h"

namespace melvara::platform::exec_pages {

std::size_t PageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void* MapWritable(std::size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

bool MakeExecutable(void* pages, std::size_t size, std::size_t codeSize) {
    if (mprotect(pages, size, PROT_READ | PROT_EXEC) != 0) {
        return false;
    }
    auto* begin = static_cast<char*>(pages);
    // Only the first codeSize bytes hold code, so only they are flushed.
    __builtin___clear_cache(begin, begin + codeSize);
    return true;
}

void Unmap(void* pages, std::size_t size) {
    munmap(pages, size);
}

}  // namespace melvara::platform::exec_pages
