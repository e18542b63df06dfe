#pragma once

// Owner of one kernel handle for the Windows backends. It holds the handle as
// void*, so headers that keep one need not include <windows.h> and its macros.

#include <utility>

namespace melvara::platform {

class Win32Handle {
  public:
    Win32Handle() = default;
    // Takes ownership; null and INVALID_HANDLE_VALUE both mean "none".
    explicit Win32Handle(void* handle);
    Win32Handle(Win32Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Win32Handle& operator=(Win32Handle&& other) noexcept;
    Win32Handle(const Win32Handle&) = delete;
    Win32Handle& operator=(const Win32Handle&) = delete;
    ~Win32Handle() { Close(); }

    void* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Close();

  private:
    void* handle_ = nullptr;
};

}  // namespace melvara::platform
