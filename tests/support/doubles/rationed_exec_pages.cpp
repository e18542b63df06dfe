/*
 * Replaces the executable-page backend for tests. It maps and protects real pages with the system
 * calls of each platform, counts each mapping that succeeds, and can refuse a set number of the
 * next mappings. Refusals and the count are atomics shared by every thread. RefuseNextExecPages
 * sets how many refusals are left, and each MapWritable takes one, if any are left, before it
 * touches the system.
 */
#include "rationed_exec_pages.h"

#include <atomic>

#include "platform/memory/exec_pages.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace melvara::doubles {
namespace {

std::atomic<std::size_t> mapped{0};
std::atomic<int> refusals{0};

// Takes one refusal only while the count is positive. When compare_exchange_weak fails it reloads
// left, so racing callers each take a different refusal. From 2, two calls get true and the third
// gets false.
bool TakeRefusal() {
    int left = refusals.load();
    while (left > 0) {
        if (refusals.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t ExecPagesMapped() {
    return mapped.load();
}

void RefuseNextExecPages(int count) {
    refusals.store(count);
}

}  // namespace melvara::doubles

namespace melvara::platform::exec_pages {

#if defined(_WIN32)

std::size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void* MapWritable(std::size_t size) {
    // A refused mapping returns null at once and is not counted in mapped.
    if (melvara::doubles::TakeRefusal()) {
        return nullptr;
    }
    void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages != nullptr) {
        melvara::doubles::mapped.fetch_add(1);
    }
    return pages;
}

// The pages lose write access before they become executable, and the instruction cache is flushed
// only over the codeSize bytes written. False if either step fails.
bool MakeExecutable(void* pages, std::size_t size, std::size_t codeSize) {
    DWORD previous = 0;
    return VirtualProtect(pages, size, PAGE_EXECUTE_READ, &previous) &&
           FlushInstructionCache(GetCurrentProcess(), pages, codeSize);
}

void Unmap(void* pages, std::size_t /*size*/) {
    // MEM_RELEASE with size 0 frees the whole reservation made by VirtualAlloc, so the size is not
    // needed.
    VirtualFree(pages, 0, MEM_RELEASE);
}

#else

std::size_t PageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void* MapWritable(std::size_t size) {
    if (melvara::doubles::TakeRefusal()) {
        return nullptr;
    }
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null, so it is turned into nullptr here.
    if (pages == MAP_FAILED) {
        return nullptr;
    }
    melvara::doubles::mapped.fetch_add(1);
    return pages;
}

bool MakeExecutable(void* pages, std::size_t size, std::size_t codeSize) {
    if (mprotect(pages, size, PROT_READ | PROT_EXEC) != 0) {
        return false;
    }
    auto* begin = static_cast<char*>(pages);
    __builtin___clear_cache(begin, begin + codeSize);
    return true;
}

void Unmap(void* pages, std::size_t size) {
    munmap(pages, size);
}

#endif

}  // namespace melvara::platform::exec_pages
