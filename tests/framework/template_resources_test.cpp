// The program's own dialog templates, read from the embedded resources and
// parsed: every control of 100 and 103 as the windows need it.
#include "platform/framework/dialog_template.h"
#include "tests/framework/expected_templates.h"

#include <gtest/gtest.h>

#include <span>

namespace {

std::span<const std::uint8_t> DialogResource(UINT id)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_DIALOG_ID));
    if (!found)
        return {};
    const void* data = LockResource(LoadResource(nullptr, found));
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found)};
}

template <std::size_t N>
void ExpectControls(const afx::DialogTemplate& parsed, const std::array<afxtest::ExpectedControl, N>& expected)
{
    ASSERT_EQ(parsed.items.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        const afxtest::ExpectedControl& want = expected[i];
        const afx::DialogItemTemplate& item = parsed.items[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(want.id) + ")");
        EXPECT_EQ(afx::ControlIdOf(item, parsed.extended), want.id);
        EXPECT_EQ(afx::ClassNameOf(item.windowClass), want.className);
        if (want.text) {
            EXPECT_FALSE(item.title.isOrdinal);
            if (*want.text) {
                EXPECT_EQ(afx::Utf16ToUtf8(item.title.text), want.text);
            }
        }
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_EQ(item.style & want.typeMask, want.type);
        EXPECT_EQ(item.style & want.required, want.required);
        EXPECT_EQ(item.style & want.forbidden, 0u);
        EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(item.style & WS_DISABLED, 0u);
    }
}

void ExpectDialogFont(const afx::DialogTemplate& parsed)
{
    ASSERT_TRUE(parsed.hasFont);
    EXPECT_EQ(afx::Utf16ToUtf8(parsed.typeface), "MS UI Gothic");
    EXPECT_EQ(parsed.pointSize, 9);
    EXPECT_EQ(parsed.weight, 400);
    EXPECT_FALSE(parsed.italic);
}

TEST(ProgramTemplates, MainWindowIs103)
{
    const auto bytes = DialogResource(afxtest::kMainDialogId);
    ASSERT_FALSE(bytes.empty());
    afx::DialogTemplate parsed;
    ASSERT_EQ(afx::ParseDialogTemplate(bytes, parsed), afx::TemplateStatus::Ok);
    EXPECT_EQ(parsed.cx, 239);
    EXPECT_EQ(parsed.cy, 161);
    EXPECT_TRUE(parsed.title.empty()); // the title is set at run time
    const DWORD required = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    EXPECT_EQ(parsed.style & required, required);
    EXPECT_EQ(parsed.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_EQ(parsed.exStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    ExpectDialogFont(parsed);
    ExpectControls(parsed, afxtest::kMainDialogControls);
}

TEST(ProgramTemplates, AboutBoxIs100)
{
    const auto bytes = DialogResource(afxtest::kAboutDialogId);
    ASSERT_FALSE(bytes.empty());
    afx::DialogTemplate parsed;
    ASSERT_EQ(afx::ParseDialogTemplate(bytes, parsed), afx::TemplateStatus::Ok);
    EXPECT_EQ(parsed.cx, 235);
    EXPECT_EQ(parsed.cy, 60);
    EXPECT_EQ(afx::Utf16ToUtf8(parsed.title), "About Lumora Updater");
    const DWORD required = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(parsed.style & required, required);
    EXPECT_EQ(parsed.style & (WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    ExpectDialogFont(parsed);
    ExpectControls(parsed, afxtest::kAboutDialogControls);
    // The icon static names icon 128; the notice is a real one-line text.
    ASSERT_TRUE(parsed.items[0].title.isOrdinal);
    EXPECT_EQ(parsed.items[0].title.ordinal, afxtest::kIconId);
    EXPECT_FALSE(parsed.items[1].title.text.empty());
}

} // namespace
