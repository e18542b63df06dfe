/*
 * Owns one handle and closes it on reassignment and on destruction.
 */
#include "platform/win32/win32_handle.h"

#include <windows.h>

namespace melvara::platform {

// INVALID_HANDLE_VALUE is stored as null, so the bool test and Close see a single empty state.
Win32Handle::Win32Handle(void* handle)
    : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}

Win32Handle& Win32Handle::operator=(Win32Handle&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void Win32Handle::Close() {
    if (handle_ != nullptr) {
        CloseHandle(std::exchange(handle_, nullptr));
    }
}

}  // namespace melvara::platform
