#pragma once

// What the Win32 window tests share: running the test thread's messages until
// something has happened, and answering a message box from inside its own
// modal loop.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace melvara::platform::test {

// Upper bound for waits that must end; reaching it means the code under test hung.
inline constexpr auto kHang = std::chrono::seconds(30);

// Handles this thread's messages until done() holds; false when it never did.
// Between checks it sleeps until a message arrives, or for a few milliseconds
// when done() depends on other threads only.
bool PumpUntil(const std::function<bool()>& done);

// What a message box showed.
struct SeenBox {
    std::wstring title;
    std::wstring text;
    HWND owner = nullptr;
    // Whether the given window could take input while the box was up.
    bool otherWindowEnabled = true;
};

// While alive, answers every message box this thread shows with `answer`
// (IDOK, IDNO, ...), as soon as the box is activated, and records it.
// `other` is the window whose state the box's modality should change.
class MessageBoxAnswerer {
  public:
    explicit MessageBoxAnswerer(int answer, HWND other = nullptr);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    int Boxes() const { return boxes_; }
    const SeenBox& Last() const { return last_; }

  private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);

    HHOOK hook_ = nullptr;
    int answer_;
    HWND other_;
    HWND box_ = nullptr;  // activated, not answered yet
    int boxes_ = 0;
    SeenBox last_;
};

}  // namespace melvara::platform::test
