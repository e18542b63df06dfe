/*
 * Runs the same style-to-answer cases against the Win32 message box. A MessageBoxAnswerer hook
 * presses the given button. Each call must show exactly one box, with the GBK byte strings
 * arriving as the expected wide texts and no owner window.
 */
#include <windows.h>
// <windows.h> names its A or W form MessageBox; the one tested is the program's.
#undef MessageBox

#include <gtest/gtest.h>

#include "gui_win32_test_support.h"
#include "platform/gui/gui_message_box.h"

namespace melvara::platform {
namespace {

TEST(GuiMessageBoxWin32, ShowsTheGbkTextsWithoutOwnerAndReturnsTheAnswer) {
    const std::string text = "\xC4\xFA\xBB\xB9\xC3\xBB\xD3\xD0";   // "您还没有" in GBK
    const std::string title = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";  // "温馨提示"
    struct Case {
        unsigned style;
        int press;
        int answer;
    };
    const Case cases[] = {
        {kMbOk | kMbIconWarning, IDOK, kIdOk},
        {kMbYesNo | kMbIconQuestion, IDNO, kIdNo},
        {kMbOkCancel | kMbIconError, IDCANCEL, kIdCancel},
        {kMbRetryCancel, IDRETRY, kIdRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Made per case so its box count starts at zero and its hook is removed when the case
        // ends.
        const test::MessageBoxAnswerer answerer(c.press);
        EXPECT_EQ(MessageBox(text, title, c.style), c.answer);
        EXPECT_EQ(answerer.Boxes(), 1);
        EXPECT_EQ(answerer.Last().text, L"您还没有");
        EXPECT_EQ(answerer.Last().title, L"温馨提示");
        EXPECT_EQ(answerer.Last().owner, nullptr);
    }
}

}  // namespace
}  // namespace melvara::platform
