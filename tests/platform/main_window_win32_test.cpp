/*
 * Tests the Win32 main window on the test thread, which is the window's thread. It covers control
 * placement and form names from the dialog template, the five-column report list, and text round
 * trips that keep characters GBK cannot hold. It also covers worker requests served through the
 * window's caller, button clicks, timers and the notice box. Finally, it checks how closing,
 * session end and end requests release waiting callers and end RunMainWindowLoop. The local
 * helpers read window texts, class names, resource form names and client-space rectangles, while
 * the shared support pumps the loop and answers boxes.
 */
#include "platform/gui/main_window_win32.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gui_win32_test_support.h"
#include "platform/gui/gui_message_pump.h"
#include "platform/gui/main_window_ids_win32.h"
#include "platform/gui/window_session.h"
#include "platform/process/exit_routines.h"

namespace melvara::platform {
namespace {

using test::PumpUntil;

// Sizes the buffer from GetWindowTextLengthW plus one for the terminator, then trims to the count
// actually copied, so the result has no trailing null.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// The form name is a string resource stored under the control's own id; a missing resource yields
// length 0 and so an empty name.
std::wstring FormNameOf(int id) {
    wchar_t name[64] = {};
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(id), name, 64);
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Waits (without handling it) until a message has been posted to this
// thread: another thread's request has arrived.
bool AwaitPostedMessage() {
    const auto deadline = std::chrono::steady_clock::now() + test::kHang;
    MSG message;
    // PM_NOREMOVE leaves the message for the window thread, and PM_QS_POSTMESSAGE ignores sent and
    // input messages, so only a posted request ends the wait.
    while (!::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Measures the text in the font the control itself uses; the previous font is selected back before
// the device context is released.
int TextWidthOf(HWND control) {
    const std::wstring text = TextOf(control);
    const HDC dc = ::GetDC(control);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    // The text's width in pixels.
    return size.cx;
}

// The control's rectangle in the dialog's client coordinates.
RECT PlaceOf(HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST(Win32MainWindow, EveryControlIsWhereTheTemplatePutsItWithItsTextAndFormName) {
    Win32MainWindow window;
    ASSERT_NE(window.Handle(), nullptr);

    struct Expected {
        int id;
        const wchar_t* formName;
        const wchar_t* className;
        int x, y, width, height;
        const wchar_t* text;  // null: not checked
    };
    const Expected controls[] = {
        {MELVARA_IDC_CREDIT_LABEL, L"标签1", L"Static", 145, 6, 296, 16, nullptr},
        {MELVARA_IDC_SONG_LIST, L"超级列表框1", L"SysListView32", 6, 24, 569, 257, L""},
        {MELVARA_IDC_URL_LABEL, L"透明标签1", L"Static", 16, 290, 104, 20, L"歌曲目录地址："},
        {MELVARA_IDC_URL_BOX, L"编辑框1", L"Edit", 110, 288, 466, 24, L""},
        {MELVARA_IDC_FOLDER_LABEL, L"透明标签4", L"Static", 3, 317, 88, 20, L"  歌曲下载目录："},
        {MELVARA_IDC_FOLDER_BOX, L"编辑框4", L"Edit", 110, 318, 466, 24, L""},
        {MELVARA_IDC_THREAD_COUNT_LABEL, L"透明标签3", L"Static", 16, 347, 104, 20,
         L"下载歌单线程数："},
        {MELVARA_IDC_THREAD_COUNT_BOX, L"编辑框2", L"Edit", 111, 350, 32, 21, L"5"},
        {MELVARA_IDC_PARSE_BUTTON, L"按钮1", L"Button", 160, 348, 176, 25, L"歌单解析"},
        {MELVARA_IDC_DOWNLOAD_BUTTON, L"按钮3", L"Button", 385, 347, 184, 25, L"下载歌曲"},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.id);
        const HWND control = window.Control(expected.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(FormNameOf(expected.id), expected.formName);
        EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), expected.className), 0) << ClassOf(control);
        const RECT place = PlaceOf(control);
        EXPECT_EQ(place.left, expected.x);
        EXPECT_EQ(place.top, expected.y);
        EXPECT_EQ(place.bottom - place.top, expected.height);
        // For a template width of 104 and a measured text of 120 pixels the expected width is 120;
        // for a text of 90 it stays 104.
        const bool transparentLabel = expected.id == MELVARA_IDC_URL_LABEL ||
                                      expected.id == MELVARA_IDC_FOLDER_LABEL ||
                                      expected.id == MELVARA_IDC_THREAD_COUNT_LABEL;
        if (transparentLabel) {
            // Wider only where the font needs it to show the whole text.
            EXPECT_EQ(place.right - place.left, std::max(expected.width, TextWidthOf(control)));
        } else {
            EXPECT_EQ(place.right - place.left, expected.width);
        }
        if (expected.text != nullptr) {
            EXPECT_EQ(TextOf(control), expected.text);
        }
    }
    // The credit label's text is not fixed by the test, only required to be present.
    EXPECT_FALSE(TextOf(window.Control(MELVARA_IDC_CREDIT_LABEL)).empty());

    EXPECT_EQ(TextOf(window.Handle()), L"Melvara - Orvell");
    RECT outer{};
    ::GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.left, 50);
    EXPECT_EQ(outer.top, 50);
    // The template's 588 x 405 pixels, and the status bar below them.
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    const RECT bar = PlaceOf(window.Control(MELVARA_IDC_STATUS_BAR));
    // client.left is 0, so right is the client width; a bar top of 405 means the bar covers
    // nothing of the template area.
    EXPECT_EQ(client.right, 588);
    EXPECT_EQ(bar.top, 405);
    EXPECT_EQ(bar.bottom, client.bottom);
    EXPECT_GT(bar.bottom - bar.top, 10);
    // Creating the window leaves it hidden until Show is called.
    EXPECT_FALSE(window.IsShowing());
}

TEST(Win32MainWindow, SongListStartsEmptyWithItsFiveColumnsInReportStyle) {
    Win32MainWindow window;
    const HWND list = window.Control(MELVARA_IDC_SONG_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(window.RowCount(), 0);
    // LVS_TYPEMASK keeps only the view bits of the style, so other style flags do not affect the
    // check.
    EXPECT_EQ(::GetWindowLongPtrW(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(ListView_GetExtendedListViewStyle(list) & LVS_EX_FULLROWSELECT);

    const wchar_t* headers[] = {L"ID", L"歌名", L"歌曲ID", L"歌曲链接", L"下载状态"};
    const int widths[] = {30, 120, 50, 290, 60};
    // The loop indexes headers and widths by column, so kSongListColumns must not exceed their
    // five entries.
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), kSongListColumns);
    for (int column = 0; column < kSongListColumns; ++column) {
        wchar_t text[64] = {};
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH;
        entry.pszText = text;
        entry.cchTextMax = 64;
        // LVM_GETCOLUMNW copies the header text into text and the width into entry.cx; a zero
        // result means the column is absent.
        ASSERT_TRUE(::SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                                   reinterpret_cast<LPARAM>(&entry)));
        EXPECT_STREQ(text, headers[column]);
        EXPECT_EQ(entry.cx, widths[column]);
    }
}

TEST(Win32MainWindow, TextsKeepEveryCharacterAndCellsOutsideTheListAreLeftAlone) {
    Win32MainWindow window;
    // Characters GBK cannot hold, a pair of surrogates among them, and a cell
    // text longer than a first read takes.
    const std::u16string mixed = u"歌曲 ü € 😀 end";
    const std::u16string longText = std::u16string(1000, u'长') + u"!";

    window.SetEditText(EditRole::UrlBox, mixed);
    EXPECT_EQ(window.EditText(EditRole::UrlBox), mixed);
    window.SetEditText(EditRole::FolderBox, u"C:/音乐/");
    EXPECT_EQ(window.EditText(EditRole::FolderBox), u"C:/音乐/");
    EXPECT_EQ(window.EditText(EditRole::ThreadCountBox), u"5");

    // AppendRow returns the new row's index, counting from 0.
    EXPECT_EQ(window.AppendRow(), 0);
    EXPECT_EQ(window.AppendRow(), 1);
    EXPECT_EQ(window.RowCount(), 2);
    for (int column = 0; column < kSongListColumns; ++column) {
        EXPECT_EQ(window.CellText(1, column), u"");
    }
    window.SetCellText(1, 1, mixed);
    window.SetCellText(1, 3, longText);
    window.SetCellText(0, 4, u"下载成功");
    EXPECT_EQ(window.CellText(1, 1), mixed);
    EXPECT_EQ(window.CellText(1, 3), longText);
    EXPECT_EQ(window.CellText(0, 4), u"下载成功");

    // With two rows, rows -1 and 2 and columns -1 and kSongListColumns are all outside; writes
    // there must be dropped, reads must give an empty text, and no row may be added.
    const std::pair<int, int> outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, kSongListColumns}};
    for (const auto& [row, column] : outside) {
        window.SetCellText(row, column, u"x");
        EXPECT_EQ(window.CellText(row, column), u"");
    }
    EXPECT_EQ(window.RowCount(), 2);

    window.SetStatusText(u"下载完成：成功 3 首");
    EXPECT_EQ(window.StatusText(), u"下载完成：成功 3 首");

    window.ClearRows();
    EXPECT_EQ(window.RowCount(), 0);
    // After ClearRows, indices restart at 0.
    EXPECT_EQ(window.AppendRow(), 0);
}

TEST(Win32MainWindow, RowsFromEightThreadsAreServedByTheWindowThread) {
    Win32MainWindow window;
    const WindowThreadCaller caller = window.Caller();
    const auto windowThread = std::this_thread::get_id();

    constexpr int kThreads = 8;
    constexpr int kRowsEach = 25;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so each worker's names carry its own letter, with i giving the
        // second letter: 8 x 25 distinct names such as tAa.
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                const std::u16string name = u"t" + std::u16string(1, char16_t(u'A' + t)) +
                                            std::u16string(1, char16_t(u'a' + i));
                // Append and write happen in one request, so no other worker's request can slip in
                // between them.
                const auto row = caller.Call([&] {
                    if (std::this_thread::get_id() != windowThread) {
                        ++wrong;
                    }
                    const int appended = window.AppendRow();
                    window.SetCellText(appended, 1, name);
                    return appended;
                });
                // Read back through the gate as a job would.
                const auto cell = caller.Call([&] { return window.CellText(row.value_or(-1), 1); });
                // A refused Call gives an empty optional; value_or(-1) then reads row -1, whose
                // cell is empty and so differs from name.
                if (!row || *row < 0 || cell != name) {
                    ++wrong;
                }
            }
            ++finished;
        });
    }
    // This thread must keep pumping, or the workers' requests are never served and they stay
    // blocked.
    EXPECT_TRUE(PumpUntil([&] { return finished == kThreads; }));
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, 0);
    // 8 x 25 = 200 rows, one per request.
    EXPECT_EQ(window.RowCount(), kThreads * kRowsEach);
}

TEST(Win32MainWindow, ClicksReachTheirHandlersAndEnterOrEscapeCloseNothing) {
    Win32MainWindow window;
    window.Show();
    ASSERT_TRUE(window.IsShowing());
    int parses = 0;
    int downloads = 0;
    window.SetClickHandler(ButtonRole::ParseButton, [&] { ++parses; });
    window.SetClickHandler(ButtonRole::DownloadButton, [&] { ++downloads; });

    // A click posted from another thread, as a user's would arrive.
    std::thread([button = window.Control(MELVARA_IDC_DOWNLOAD_BUTTON)] {
        ::PostMessageW(button, BM_CLICK, 0, 0);
    }).join();
    // BM_CLICK posted from another thread is queued on the window thread; its handler runs only
    // once PumpUntil dispatches it.
    EXPECT_TRUE(PumpUntil([&] { return downloads == 1; }));
    ::SendMessageW(window.Control(MELVARA_IDC_PARSE_BUTTON), BM_CLICK, 0, 0);
    // SendMessageW on the owning thread handles the click synchronously, so the count is already
    // 1.
    EXPECT_EQ(parses, 1);

    // Keys through the dialog's navigation: neither closes the window.
    const HWND edit = window.Control(MELVARA_IDC_URL_BOX);
    ::SetFocus(edit);
    // Posted rather than sent so the keys go through the window's message loop, where dialog
    // navigation turns Enter and Escape into commands.
    for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        ::PostMessageW(edit, WM_KEYDOWN, key, 0);
        ::PostMessageW(edit, WM_KEYUP, key, 0);
    }
    // Dispatches the four posted key messages before the check.
    ProcessGuiMessages();
    EXPECT_TRUE(window.IsShowing());

    // A replaced handler runs instead; an empty one runs nothing.
    window.SetClickHandler(ButtonRole::ParseButton, [&] { parses += 10; });
    ::SendMessageW(window.Control(MELVARA_IDC_PARSE_BUTTON), BM_CLICK, 0, 0);
    window.SetClickHandler(ButtonRole::ParseButton, nullptr);
    ::SendMessageW(window.Control(MELVARA_IDC_PARSE_BUTTON), BM_CLICK, 0, 0);
    // One click from the first handler, ten from the replacement and none from the null one: 1 +
    // 10 = 11.
    EXPECT_EQ(parses, 11);
    EXPECT_EQ(downloads, 1);
}

TEST(Win32MainWindow, ClosingReleasesEveryWaitingCallerAndEndsTheLoop) {
    auto controls = CreateMainWindow();
    auto& window = static_cast<Win32MainWindow&>(*controls);
    const WindowThreadCaller caller = window.Caller();
    window.Show();

    // Callers hammer the window while it closes; every one must come back.
    std::atomic<int> served{0};
    std::atomic<bool> ranAfterClose{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            // Run returns false once the gate is closed, which is what ends each worker's loop.
            while (caller.Run([&] {
                if (window.Closed()) {
                    ranAfterClose = true;
                }
                window.AppendRow();
                ++served;
            })) {
            }
        });
    }
    // At least 20 served requests make sure the close arrives while callers are still active.
    EXPECT_TRUE(PumpUntil([&] { return served >= 20; }));
    ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    // The loop returns once the posted WM_CLOSE has been handled; a plain close gives exit code 0.
    EXPECT_EQ(RunMainWindowLoop(window), 0);
    for (auto& worker : workers) {
        worker.join();
    }
    // Stays false only if the gate stopped serving before the window reported itself closed.
    EXPECT_FALSE(ranAfterClose);
    EXPECT_FALSE(window.IsShowing());
    EXPECT_FALSE(caller.IsOpen());
    EXPECT_EQ(window.Handle(), nullptr);
    // After the window is gone every access answers at once with nothing.
    EXPECT_EQ(window.RowCount(), 0);
    // An append that cannot reach the window reports -1, an index no row can have.
    EXPECT_EQ(window.AppendRow(), -1);
    EXPECT_EQ(window.EditText(EditRole::ThreadCountBox), u"");
}

TEST(Win32MainWindow, WhileWorkersKeepRequestingTheWindowStillPaintsAndItsTimersTick) {
    auto controls = CreateMainWindow();
    auto& window = static_cast<Win32MainWindow&>(*controls);
    window.Show();
    const WindowThreadCaller caller = window.Caller();
    const HWND list = window.Control(MELVARA_IDC_SONG_LIST);

    // Requests that never let the queue run dry: each worker posts its next
    // one as soon as the last is served.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            // Workers end either when Run is refused after the close or when stop is set after the
            // loop.
            while (!stop && caller.Run([&] {
                window.SetCellText(window.AppendRow(), 1, u"x");
                ++served;
            })) {
            }
        });
    }
    // A close posted behind the requests arrives whatever happens to the rest.
    std::promise<void> ended;
    // Posts WM_CLOSE only if the loop has not ended within kHang, so a starved timer fails the
    // test instead of hanging it.
    std::thread watchdog([handle = window.Handle(), done = ended.get_future()] {
        if (done.wait_for(test::kHang) == std::future_status::timeout) {
            ::PostMessageW(handle, WM_CLOSE, 0, 0);
        }
    });
    int ticks = 0;
    int paintedTicks = 0;
    // At 20 ms per tick, the fifth tick calls Close(0) after about 100 ms, provided requests do
    // not crowd out timer messages.
    window.StartTimer(std::chrono::milliseconds(20), [&] {
        ++ticks;
        // The rows appended since the last tick have been painted by now.
        if (served > 0 && !::GetUpdateRect(list, nullptr, FALSE)) {
            ++paintedTicks;
        }
        if (ticks == 5) {
            window.Close(0);
        }
    });
    EXPECT_EQ(RunMainWindowLoop(window), 0);
    // Releases the watchdog before joining it, so the join does not wait out kHang.
    ended.set_value();
    watchdog.join();
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(ticks, 5) << "the requests starved the timer";
    EXPECT_GT(paintedTicks, 0) << "the requests starved painting";
    // More than 8 means the eight workers were served more than once each on average during the
    // five ticks.
    EXPECT_GT(served, 8) << "the requests were not served meanwhile";
}

TEST(Win32MainWindow, AWaitingCallerIsReleasedUnservedWhenTheWindowGoes) {
    auto window = std::make_unique<Win32MainWindow>();
    const WindowThreadCaller caller = window->Caller();
    std::atomic<bool> ran{false};
    // Nobody handles this thread's messages until the window is gone.
    auto waiting = std::async(std::launch::async, [&] { return caller.Run([&] { ran = true; }); });
    // The window is destroyed only once the request sits in this thread's queue, so it is the
    // release of an already waiting caller that gets tested.
    ASSERT_TRUE(AwaitPostedMessage());
    window.reset();
    ASSERT_EQ(waiting.wait_for(test::kHang), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // Handles the request still queued after the window is gone; its body must not run.
    ProcessGuiMessages();
    EXPECT_FALSE(ran);
}

TEST(Win32MainWindow, TheSessionsEndClosesTheWindowAndRunsTheExitRoutinesAtOnce) {
    Win32MainWindow window;
    window.Show();
    bool exitRoutineRan = false;
    RegisterExitRoutine([&] { exitRoutineRan = true; });

    // The system asks first; the program has nothing to object.
    EXPECT_TRUE(::SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    // A session that goes on after all changes nothing.
    ::SendMessageW(window.Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(window.IsShowing());
    EXPECT_FALSE(exitRoutineRan);

    // The process ends as soon as the message returns: everything is done by then.
    ::SendMessageW(window.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // Checked right after SendMessageW returns, since the handler runs the exit routines before it
    // returns.
    EXPECT_TRUE(exitRoutineRan);
    EXPECT_FALSE(window.IsShowing());
    EXPECT_FALSE(window.Caller().IsOpen());
    // The window is already closed, so the loop returns at once with 0.
    EXPECT_EQ(RunMainWindowLoop(window), 0);
}

TEST(Win32MainWindow, AnEndRequestEndsTheLoopWithItsExitCode) {
    Win32MainWindow window;
    window.Show();
    ::PostMessageW(window.Handle(), kEndRequestMessage, 0, 130);
    // The lParam of kEndRequestMessage, 130, becomes the loop's return value.
    EXPECT_EQ(RunMainWindowLoop(window), 130);
    EXPECT_FALSE(window.IsShowing());
}

TEST(Win32MainWindow, TheNoticeIsATaskModalWarningWithoutOwnerThatKeepsServingRequests) {
    Win32MainWindow window;
    window.Show();
    // Watching window.Handle() as the other window lets the answerer record whether the main
    // window was disabled while the box was up, and keeps it from treating the main window as a
    // box.
    const test::MessageBoxAnswerer answerer(IDOK, window.Handle());

    // A request waiting when the box comes up is served by the box's own loop.
    std::atomic<bool> served{false};
    std::thread worker([&, caller = window.Caller()] { caller.Run([&] { served = true; }); });
    // Waiting here guarantees the request is queued before ShowNotice blocks.
    ASSERT_TRUE(AwaitPostedMessage());
    window.ShowNotice(u"温馨提示", u"您还没有获取歌曲列表");
    // ShowNotice returns only after the answerer's click, so served shows that the box's modal
    // loop dispatched the request.
    EXPECT_TRUE(served);
    worker.join();

    EXPECT_EQ(answerer.Boxes(), 1);
    EXPECT_EQ(answerer.Last().title, L"温馨提示");
    EXPECT_EQ(answerer.Last().text, L"您还没有获取歌曲列表");
    EXPECT_EQ(answerer.Last().owner, nullptr);
    // The main window was disabled while the box was up even though the box has no owner, and it
    // is enabled again afterwards.
    EXPECT_FALSE(answerer.Last().otherWindowEnabled);
    EXPECT_TRUE(::IsWindowEnabled(window.Handle()));
}

TEST(Win32MainWindow, TimersTickOnTheWindowThreadUntilStopped) {
    Win32MainWindow window;
    int ticks = 0;
    // Declared before StartTimer so the tick lambda, which captures it by reference, can stop its
    // own timer.
    WindowTimerId id = 0;
    id = window.StartTimer(std::chrono::milliseconds(1), [&] {
        if (++ticks == 3) {
            window.StopTimer(id);  // from inside its own tick
        }
    });
    ASSERT_NE(id, 0);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    int later = 0;
    const WindowTimerId other = window.StartTimer(std::chrono::milliseconds(1), [&] { ++later; });
    EXPECT_TRUE(PumpUntil([&] { return later >= 2; }));
    // Still 3: the first timer stopped inside its third tick while the second kept ticking.
    EXPECT_EQ(ticks, 3);
    window.StopTimer(other);
    // Id 0 and an id never handed out are passed only to show that these calls return without
    // effect on the test.
    window.StopTimer(0);
    window.StopTimer(12345);
}

TEST(Win32MainWindow, ChineseTextsHaveAFontThatHoldsThem) {
    Win32MainWindow window;
    EXPECT_FALSE(window.FontFace().empty()) << "no Chinese font is installed";
    for (const int id :
         {MELVARA_IDC_URL_LABEL, MELVARA_IDC_FOLDER_LABEL, MELVARA_IDC_THREAD_COUNT_LABEL,
          MELVARA_IDC_PARSE_BUTTON, MELVARA_IDC_DOWNLOAD_BUTTON, MELVARA_IDC_CREDIT_LABEL}) {
        SCOPED_TRACE(id);
        const HWND control = window.Control(id);
        const std::wstring text = TextOf(control);
        const HDC dc = ::GetDC(control);
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        const HGDIOBJ previous = ::SelectObject(dc, font);
        // One glyph index per UTF-16 unit of the text.
        std::vector<WORD> glyphs(text.size());
        ::GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                           GGI_MARK_NONEXISTING_GLYPHS);
        ::SelectObject(dc, previous);
        ::ReleaseDC(control, dc);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // With GGI_MARK_NONEXISTING_GLYPHS, GetGlyphIndicesW reports a character the font
            // lacks as 0xFFFF.
            EXPECT_NE(glyphs[i], 0xFFFF) << "no glyph for character " << i;
        }
    }
}

}  // namespace
}  // namespace melvara::platform
