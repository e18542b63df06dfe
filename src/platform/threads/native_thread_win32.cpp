#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/threads/native_thread.h"
#include "platform/win32/win32_handle.h"

namespace melvara::platform {

std::size_t ThreadStackSize(std::size_t requested) {
    if (requested == 0) {
        return 0;
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    const std::size_t rounded = requested > SIZE_MAX - page ? requested / page * page
                                                            : (requested + page - 1) / page * page;
    return std::max(rounded, kMinimumThreadStack);
}

bool CreateNativeThread(std::size_t stackSize, ThreadRoutine routine, void* argument) {
    if (routine == nullptr) {
        return false;
    }
    const std::size_t size = ThreadStackSize(stackSize);
    // On x86-64 there is one calling convention, and a thread's exit code is
    // the low half of what its routine returns, so a routine of this shape
    // (generated thunks included) is a valid thread start routine as it is.
    const auto start =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine));
    DWORD id = 0;
    // The size is the stack's reservation, not just its first commit. The
    // handle is closed at once: threads started here are never joined.
    const Win32Handle thread(CreateThread(nullptr, size, start, argument,
                                          size != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id));
    return static_cast<bool>(thread);
}

}  // namespace melvara::platform
