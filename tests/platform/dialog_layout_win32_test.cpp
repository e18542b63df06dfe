/*
 * Tests reading the main window's dialog template from this executable's resources. The window and
 * control rectangles come back as the numbers written in the template, and truncated or altered
 * template bytes give no layout rather than a partial one.
 */
#include "platform/gui/dialog_layout_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gui/main_window_ids_win32.h"

namespace melvara::platform {
namespace {

// Fetches the raw template through the Win32 resource calls, type 5 being the standard dialog
// resource type, so the parser can be fed cut or edited copies.
std::vector<std::byte> MainWindowTemplateBytes() {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found =
        ::FindResourceW(module, MAKEINTRESOURCEW(MELVARA_IDD_MAIN_WINDOW), MAKEINTRESOURCEW(5));
    const auto* data = static_cast<const std::byte*>(::LockResource(::LoadResource(module, found)));
    return std::vector<std::byte>(data, data + ::SizeofResource(module, found));
}

TEST(DialogLayout, ReadsTheTemplatesNumbersAsTheyStand) {
    const auto layout = LoadDialogLayout(::GetModuleHandleW(nullptr), MELVARA_IDD_MAIN_WINDOW);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->window, (DialogRect{50, 50, 588, 405}));
    ASSERT_EQ(layout->controls.size(), 11u);
    EXPECT_EQ(layout->controls.front().id, MELVARA_IDC_CREDIT_LABEL);
    EXPECT_EQ(layout->controls.front().rect, (DialogRect{145, 6, 296, 16}));
    EXPECT_EQ(layout->controls[9].id, MELVARA_IDC_DOWNLOAD_BUTTON);
    EXPECT_EQ(layout->controls[9].rect, (DialogRect{385, 347, 184, 25}));

    // An id that the module holds no template for gives an empty result.
    EXPECT_FALSE(LoadDialogLayout(::GetModuleHandleW(nullptr), 4242).has_value());
}

TEST(DialogLayout, ATemplateCutShortOrOfTheOldFormGivesNothing) {
    const std::vector<std::byte> whole = MainWindowTemplateBytes();
    ASSERT_TRUE(ParseDialogLayout(whole).has_value());
    // Every proper prefix ends inside some field: none may be read past its end.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // The last control's creation data and padding are optional bytes.
        const auto parsed = ParseDialogLayout(std::span(whole.data(), size));
        if (parsed) {
            EXPECT_EQ(parsed->controls.size(), 11u) << size;
        }
    }
    EXPECT_FALSE(ParseDialogLayout(std::span(whole.data(), whole.size() / 2)).has_value());

    // Zeroing the first 16-bit field changes the version the parser reads, and the parser must
    // refuse it.
    std::vector<std::byte> plain = whole;
    const std::uint16_t version = 0;
    std::memcpy(plain.data(), &version, sizeof(version));
    EXPECT_FALSE(ParseDialogLayout(plain).has_value());
}

}  // namespace
}  // namespace melvara::platform
