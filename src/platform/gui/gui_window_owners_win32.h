#pragma once

// Owners of the GUI objects the Win32 window makes: a window it destroys, and
// the GDI and icon objects it deletes. Windows the system destroys on its own
// (children with their parent) have no owner.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace melvara::platform {

struct WindowDestroyer {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
struct IconDestroyer {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};

// Destroys the window on the thread that releases it, which must be the
// window's own.
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

}  // namespace melvara::platform
