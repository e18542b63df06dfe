#include "platform/gui/main_window_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/gui/cjk_font_win32.h"
#include "platform/gui/dialog_layout_win32.h"
#include "platform/gui/gui_message_box.h"
#include "platform/gui/main_window_ids_win32.h"
#include "platform/process/exit_routines.h"

namespace melvara::platform {

namespace {

// The window's texts are UTF-16 throughout; wchar_t is a UTF-16 unit here.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
std::u16string Utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

constexpr int kColumnWidths[kSongListColumns] = {30, 120, 50, 290, 60};
constexpr int kFontPoints = 9;

int EditId(EditRole role) {
    switch (role) {
        case EditRole::UrlBox:
            return MELVARA_IDC_URL_BOX;
        case EditRole::FolderBox:
            return MELVARA_IDC_FOLDER_BOX;
        case EditRole::ThreadCountBox:
            return MELVARA_IDC_THREAD_COUNT_BOX;
    }
    return 0;
}

std::size_t ButtonIndex(ButtonRole role) {
    return role == ButtonRole::ParseButton ? 0 : 1;
}

bool IsTransparentLabel(int id) {
    return id == MELVARA_IDC_URL_LABEL || id == MELVARA_IDC_FOLDER_LABEL ||
           id == MELVARA_IDC_THREAD_COUNT_LABEL;
}

std::wstring WindowText(HWND window) {
    if (window == nullptr) {
        return std::wstring();
    }
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

std::wstring ResourceString(UINT id) {
    wchar_t buffer[256];
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, buffer, 256);
    return std::wstring(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

// The width of a control's text in its font, in pixels.
int TextWidth(HWND control) {
    const std::wstring text = WindowText(control);
    const HDC dc = ::GetDC(control);
    if (dc == nullptr) {
        return 0;
    }
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return size.cx;
}

UniqueIcon LoadProgramIcon(int sizeMetric) {
    const int size = ::GetSystemMetrics(sizeMetric);
    // Null in a program without the icon resource (the tests).
    return UniqueIcon(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                      MAKEINTRESOURCEW(MELVARA_IDI_PROGRAM),
                                                      IMAGE_ICON, size, size, 0)));
}

}  // namespace

Win32MainWindow::Win32MainWindow() : gate_(std::make_unique<Win32WindowThreadGate>()) {
    CjkFont font = CreateCjkFont(kFontPoints);
    font_ = std::move(font.font);
    fontFace_ = std::move(font.faceName);
    bigIcon_ = LoadProgramIcon(SM_CXICON);
    smallIcon_ = LoadProgramIcon(SM_CXSMICON);
    // WM_INITDIALOG takes ownership of the dialog before anything else can
    // reach it (see Initialise).
    const HWND dialog =
        ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MELVARA_IDD_MAIN_WINDOW),
                             nullptr, &Win32MainWindow::DialogProc, reinterpret_cast<LPARAM>(this));
    if (dialog == nullptr) {
        closed_ = true;
        exitCode_ = 1;
        gate_->Gate().Close();
    }
}

Win32MainWindow::~Win32MainWindow() {
    // No request may be served once a control starts to go.
    gate_->Gate().Close();
    closed_ = true;
    dialog_.reset();
}

WindowThreadCaller Win32MainWindow::Caller() const {
    return gate_->Gate().Caller();
}

HWND Win32MainWindow::Control(int id) const {
    return dialog_ ? ::GetDlgItem(dialog_.get(), id) : nullptr;
}

std::u16string Win32MainWindow::EditText(EditRole role) const {
    return Utf16(WindowText(Control(EditId(role))));
}

void Win32MainWindow::SetEditText(EditRole role, std::u16string_view text) {
    if (const HWND edit = Control(EditId(role))) {
        ::SetWindowTextW(edit, Wide(text).c_str());
    }
}

void Win32MainWindow::ClearRows() {
    if (const HWND list = Control(MELVARA_IDC_SONG_LIST)) {
        ListView_DeleteAllItems(list);
    }
}

int Win32MainWindow::AppendRow() {
    const HWND list = Control(MELVARA_IDC_SONG_LIST);
    if (list == nullptr) {
        return -1;
    }
    wchar_t empty[] = L"";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = empty;
    return static_cast<int>(
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

int Win32MainWindow::RowCount() const {
    const HWND list = Control(MELVARA_IDC_SONG_LIST);
    return list != nullptr ? ListView_GetItemCount(list) : 0;
}

std::u16string Win32MainWindow::CellText(int row, int column) const {
    const HWND list = Control(MELVARA_IDC_SONG_LIST);
    if (list == nullptr || row < 0 || row >= ListView_GetItemCount(list) || column < 0 ||
        column >= kSongListColumns) {
        return std::u16string();
    }
    // The list copies at most the buffer less one: a full buffer may have cut
    // the text short, so try again with a larger one.
    std::wstring buffer(256, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const auto length = static_cast<std::size_t>(::SendMessageW(
            list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (length + 1 < buffer.size()) {
            return Utf16(std::wstring_view(buffer.data(), length));
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

void Win32MainWindow::SetCellText(int row, int column, std::u16string_view text) {
    const HWND list = Control(MELVARA_IDC_SONG_LIST);
    if (list == nullptr || row < 0 || row >= ListView_GetItemCount(list) || column < 0 ||
        column >= kSongListColumns) {
        return;
    }
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

std::u16string Win32MainWindow::StatusText() const {
    const HWND bar = Control(MELVARA_IDC_STATUS_BAR);
    if (bar == nullptr) {
        return std::u16string();
    }
    const auto length = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return Utf16(text);
}

void Win32MainWindow::SetStatusText(std::u16string_view text) {
    if (const HWND bar = Control(MELVARA_IDC_STATUS_BAR)) {
        const std::wstring wide = Wide(text);
        ::SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

void Win32MainWindow::SetClickHandler(ButtonRole role, std::function<void()> handler) {
    clickHandlers_[ButtonIndex(role)] = std::move(handler);
}

void Win32MainWindow::ShowNotice(std::u16string_view title, std::u16string_view text) {
    MessageBoxUtf16(text, title, kMbOk | kMbIconWarning);
}

void Win32MainWindow::Show() {
    if (dialog_ && !closed_) {
        ::ShowWindow(dialog_.get(), SW_SHOW);
    }
}

bool Win32MainWindow::IsShowing() const {
    return !closed_ && dialog_ && ::IsWindowVisible(dialog_.get());
}

WindowTimerId Win32MainWindow::StartTimer(std::chrono::milliseconds interval,
                                          std::function<void()> tick) {
    if (!dialog_) {
        return 0;
    }
    const WindowTimerId id = nextTimer_++;
    const auto milliseconds = static_cast<UINT>(std::max<long long>(interval.count(), 1));
    if (::SetTimer(dialog_.get(), static_cast<UINT_PTR>(id), milliseconds, nullptr) == 0) {
        return 0;
    }
    timers_[id] = std::move(tick);
    return id;
}

void Win32MainWindow::StopTimer(WindowTimerId id) {
    if (timers_.erase(id) > 0 && dialog_) {
        ::KillTimer(dialog_.get(), static_cast<UINT_PTR>(id));
    }
}

void Win32MainWindow::Close(int exitCode) {
    if (closed_) {
        return;
    }
    closed_ = true;
    exitCode_ = exitCode;
    // Waiting threads go on at once; none is served by a dialog on its way out.
    gate_->Gate().Close();
    timers_.clear();
    dialog_.reset();
}

INT_PTR CALLBACK Win32MainWindow::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<Win32MainWindow*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        window->Initialise(dialog);
        return FALSE;  // the focus stays where Initialise put it
    }
    auto* window = reinterpret_cast<Win32MainWindow*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (window == nullptr) {
        return FALSE;  // before WM_INITDIALOG: the system's defaults
    }
    return window->HandleMessage(message, wParam, lParam);
}

INT_PTR Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (IsTransparentLabel(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)))) {
                // Transparent labels: the dialog, which paints beneath its
                // controls, shows through.
                ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                return reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
            }
            return FALSE;
        case WM_TIMER: {
            const auto found = timers_.find(static_cast<WindowTimerId>(wParam));
            if (found != timers_.end()) {
                // A copy: the tick may stop its own timer.
                const std::function<void()> tick = found->second;
                if (tick) {
                    tick();
                }
            }
            return TRUE;
        }
        case WM_CLOSE:
            Close(0);
            return TRUE;
        case kEndRequestMessage:
            Close(static_cast<int>(lParam));
            return TRUE;
        case WM_QUERYENDSESSION:
            // The program has nothing to ask the user: the session may end.
            ::SetWindowLongPtrW(dialog_.get(), DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                OnEndSession();
            }
            return TRUE;
        case WM_NCDESTROY:
            // Destroyed by the system after all (its owner thread ending):
            // nothing is left to destroy.
            if (dialog_) {
                gate_->Gate().Close();
                closed_ = true;
                (void)dialog_.release();
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void Win32MainWindow::OnCommand(int id, int notification) {
    if (notification != BN_CLICKED) {
        return;
    }
    // IDOK (Enter) and IDCANCEL (Escape) reach here as well: the window has
    // no default button and is closed only by its close box.
    std::function<void()> handler;
    if (id == MELVARA_IDC_PARSE_BUTTON) {
        handler = clickHandlers_[ButtonIndex(ButtonRole::ParseButton)];
    } else if (id == MELVARA_IDC_DOWNLOAD_BUTTON) {
        handler = clickHandlers_[ButtonIndex(ButtonRole::DownloadButton)];
    }
    if (handler) {
        handler();  // a copy: the handler may replace itself
    }
}

void Win32MainWindow::OnEndSession() {
    // The system ends the process as soon as this returns, so the program's
    // end happens here: the window closes as if the user closed it, then the
    // exit routines remove what the jobs leave half written.
    Close(0);
    RunExitRoutines();
}

void Win32MainWindow::Initialise(HWND dialog) {
    dialog_.reset(dialog);
    if (font_) {
        ::SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        }
    }
    if (bigIcon_) {
        ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    }
    if (smallIcon_) {
        ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    }
    SetUpSongList();
    PlaceControls();
    ::SetFocus(Control(MELVARA_IDC_URL_BOX));
}

void Win32MainWindow::SetUpSongList() {
    const HWND list = Control(MELVARA_IDC_SONG_LIST);
    if (list == nullptr) {
        return;
    }
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int column = 0; column < kSongListColumns; ++column) {
        std::wstring header =
            ResourceString(static_cast<UINT>(MELVARA_IDS_COLUMN_HEADER_0 + column));
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        entry.fmt = LVCFMT_LEFT;
        entry.cx = kColumnWidths[column];
        entry.pszText = header.data();
        entry.iSubItem = column;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&entry));
    }
}

void Win32MainWindow::PlaceControls() {
    const HWND dialog = dialog_.get();
    const std::optional<DialogLayout> layout =
        LoadDialogLayout(::GetModuleHandleW(nullptr), MELVARA_IDD_MAIN_WINDOW);
    if (!layout) {
        return;  // the system's placement in dialog units stands
    }
    for (const DialogLayout::Control& control : layout->controls) {
        if (control.id == MELVARA_IDC_STATUS_BAR) {
            continue;  // it places itself along the bottom
        }
        // A transparent label reaches under the edit box beside it: it goes
        // below the other controls, which then paint over it, and draws
        // nothing but its text (WM_CTLCOLORSTATIC).
        const bool below = IsTransparentLabel(control.id);
        const HWND child = ::GetDlgItem(dialog, control.id);
        // A label shows its whole text: with a font wider than the template
        // was drawn for, it grows to the right, over nothing but background.
        const int width =
            below ? std::max(control.rect.width, TextWidth(child)) : control.rect.width;
        ::SetWindowPos(child, below ? HWND_BOTTOM : nullptr, control.rect.x, control.rect.y, width,
                       control.rect.height, (below ? 0 : SWP_NOZORDER) | SWP_NOACTIVATE);
    }
    // The template's area, the status bar below it.
    const HWND bar = Control(MELVARA_IDC_STATUS_BAR);
    int barHeight = 0;
    if (bar != nullptr) {
        ::SendMessageW(bar, WM_SIZE, 0, 0);
        RECT barRect{};
        ::GetWindowRect(bar, &barRect);
        barHeight = barRect.bottom - barRect.top;
    }
    RECT outer{0, 0, layout->window.width, layout->window.height + barHeight};
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    ::SetWindowPos(dialog, nullptr, layout->window.x, layout->window.y, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (bar != nullptr) {
        ::SendMessageW(bar, WM_SIZE, 0, 0);  // along the new bottom
    }
}

}  // namespace melvara::platform
