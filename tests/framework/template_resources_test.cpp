// The program's own dialog templates, read from the embedded resources and
// parsed: every control of 100 and 103 as the shared table the rendered-dialog
// tests use describes it, and the style bits the windows need. Sizes, titles,
// the font and the exact styles are checked in tests/resources.
#include "platform/framework/dialog_template.h"
#include "tests/framework/expected_templates.h"

#include <gtest/gtest.h>

#include <span>

namespace {

// The span points at the embedded resource data, not a copy. An empty span means no such dialog,
// which the tests assert against.
std::span<const std::uint8_t> DialogResource(UINT id)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_DIALOG_ID));
    if (!found)
        return {};
    const void* data = LockResource(LoadResource(nullptr, found));
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, found)};
}

// Compares the parsed controls in order with the shared table. The item count must equal the
// table's size N before any field is checked.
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
        // A null text skips the title check. An empty string checks only that the title is text
        // rather than an ordinal.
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
        // The type bits under typeMask must equal `type` exactly. Every required bit must be set,
        // and no forbidden bit may be.
        EXPECT_EQ(item.style & want.typeMask, want.type);
        EXPECT_EQ(item.style & want.required, want.required);
        EXPECT_EQ(item.style & want.forbidden, 0u);
        // Every control, whatever its table entry, must be a visible, enabled child.
        EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(item.style & WS_DISABLED, 0u);
    }
}

TEST(ProgramTemplates, MainWindowIs103)
{
    const auto bytes = DialogResource(afxtest::kMainDialogId);
    ASSERT_FALSE(bytes.empty());
    afx::DialogTemplate parsed;
    ASSERT_EQ(afx::ParseDialogTemplate(bytes, parsed), afx::TemplateStatus::Ok);
    // The main window must carry WS_VISIBLE. The About box must not carry it.
    const DWORD required = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    EXPECT_EQ(parsed.style & required, required);
    EXPECT_EQ(parsed.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    // The main window must also have WS_EX_APPWINDOW set in its extended style.
    EXPECT_EQ(parsed.exStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    ExpectControls(parsed, afxtest::kMainDialogControls);
}

TEST(ProgramTemplates, AboutBoxIs100)
{
    const auto bytes = DialogResource(afxtest::kAboutDialogId);
    ASSERT_FALSE(bytes.empty());
    afx::DialogTemplate parsed;
    ASSERT_EQ(afx::ParseDialogTemplate(bytes, parsed), afx::TemplateStatus::Ok);
    const DWORD required = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(parsed.style & required, required);
    // WS_VISIBLE is checked here as a forbidden bit, along with the resizing and minimize/maximize
    // styles.
    EXPECT_EQ(parsed.style & (WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    ExpectControls(parsed, afxtest::kAboutDialogControls);
}

} // namespace
