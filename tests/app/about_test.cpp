// The About box: opened by the main window's About item, by F1 and by any
// system command whose id is 0x10 once its low four bits are cleared; it shows
// the product title without an instance number, selectable but read-only.
#include "app/main/about_dlg.h"
#include "app/product/build_notes.h"
#include "res/resource.h"
#include "tests/app/active_dialog.h"
#include "tests/app/window_fixture.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace dravo::test {
namespace {

// Expected both in the About box and, with " (3)" added, in the main window's title.
constexpr char PRODUCT_TITLE_TEXT[] = "Kivo Pelrix System v1.21 Updater";

// Filled inside the modal hook while the About box is up. The test body reads it once RunWindow
// has returned.
struct AboutSeen {
    bool opened = false;
    std::optional<afxtest::DialogInfo> info;
    std::string title;
    std::optional<afxtest::ControlInfo> okButton;
    bool mainBlocked = false;
};

// Arms a hook for the next modal loop: notes the About box and closes it with OK.
void CatchAbout(CWnd& mainWindow, AboutSeen& seen)
{
    // The lambda runs inside the About box's modal loop, so its checks see the box while it is
    // open and the main window while it is blocked.
    afxtest::OnNextModal([&] {
        CDialog* about = ActiveModalDialog();
        ASSERT_NE(about, nullptr);
        seen.opened = true;
        seen.info = afxtest::Dialog(*about);
        seen.title = ControlText(*about, IDC_PRODUCT_TITLE);
        seen.okButton = afxtest::FindControl(*about, IDOK);
        // True only if the About box is modal over the main window while it shows.
        seen.mainBlocked = afxtest::Dialog(mainWindow)->blocked;
        // Pressing OK ends the About box's modal loop, so control returns to the opening call in
        // the test body.
        EXPECT_TRUE(afxtest::ClickButton(*about, IDOK));
    });
}

// One way of opening the About box, called on the main window inside RunWindow.
struct OpenCase {
    const char* name;
    std::function<void(CWnd&)> open;
};

void PrintTo(const OpenCase& row, std::ostream* os)
{
    *os << row.name;
}

class AboutOpening : public WindowTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(AboutOpening, ShowsTheProductTitleOverTheMainWindow)
{
    // Instance 3 puts " (3)" in the main window's title. The About box must show
    // PRODUCT_TITLE_TEXT without it.
    theApp.m_nInstance = 3;
    CWindowUnderTest window;
    AboutSeen seen;
    std::string mainTitle;
    bool mainOpenAfter = false;
    RunWindow(window, [&] {
        mainTitle = afxtest::Dialog(window)->title;
        CatchAbout(window, seen);
        GetParam().open(window);
        // The main window must still exist and be visible after the About box closes, so opening
        // About does not end the window.
        mainOpenAfter = afxtest::IsAttached(window) && afxtest::Dialog(window)->visible;
    });
    ASSERT_TRUE(seen.opened);
    ASSERT_TRUE(seen.info.has_value());
    // The dialog is owned by the main window and titled through WithImagesNote, like the main
    // window's own title.
    EXPECT_EQ(seen.info->title, dravo::WithImagesNote("About Lumora Updater"));
    EXPECT_EQ(seen.info->owner, &window);
    EXPECT_TRUE(seen.mainBlocked);
    EXPECT_EQ(seen.title, PRODUCT_TITLE_TEXT);
    EXPECT_EQ(mainTitle, dravo::WithImagesNote(std::string(PRODUCT_TITLE_TEXT) + " (3)"));
    ASSERT_TRUE(seen.okButton.has_value());
    EXPECT_TRUE(seen.okButton->focused);
    EXPECT_TRUE(mainOpenAfter);
}

// Every case runs the same checks. Only the way of opening differs.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutOpening,
    testing::Values(OpenCase{"MenuItem", [](CWnd& w) { EXPECT_TRUE(afxtest::ChooseSystemMenuItem(w, IDM_ABOUTBOX)); }},
                    OpenCase{"F1", [](CWnd& w) { EXPECT_TRUE(afxtest::PressKey(w, afxtest::Key::F1)); }},
                    // Windows may use the low four bits of a system command; they do not count.
                    OpenCase{"CommandWithLowBits",
                             [](CWnd& w) { w.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0); }}),
    [](const testing::TestParamInfo<OpenCase>& row) { return std::string(row.param.name); });

// A minimize and then a restore must change the window's iconic state, and no dialog may open for
// them.
TEST_F(WindowTest, OtherSystemCommandsGetTheDefaultHandling)
{
    CWindowUnderTest window;
    BOOL iconic = FALSE;
    // Starts TRUE so that a restore that never ran fails EXPECT_FALSE.
    BOOL restored = TRUE;
    // Armed before the commands are sent. Finish reports whether any modal dialog came up in
    // between.
    CModalWatch watch;
    RunWindow(window, [&] {
        watch.Arm();
        window.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        iconic = window.IsIconic();
        window.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        restored = window.IsIconic();
    });
    EXPECT_TRUE(iconic);
    EXPECT_FALSE(restored);
    EXPECT_FALSE(watch.Finish()) << "a dialog opened";
}

// The About dialog runs on its own, without the main window.
TEST_F(WindowTest, AboutTitleIsSelectableButReadOnly)
{
    CAboutDlg about;
    std::optional<afxtest::ControlInfo> before;
    std::optional<afxtest::ControlInfo> after;
    std::optional<std::string> copied;
    RunWindow(about, [&] {
        before = afxtest::FindControl(about, IDC_PRODUCT_TITLE);
        // Typing into a read-only edit must leave its text as it was, as the later check of
        // after->text shows.
        afxtest::TypeText(about, IDC_PRODUCT_TITLE, "changed");
        after = afxtest::FindControl(about, IDC_PRODUCT_TITLE);
        // Selecting the text and copying it must still work, so the title is selectable even
        // though it cannot be changed.
        copied = afxtest::SelectAllAndCopy(about, IDC_PRODUCT_TITLE);
    });
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(before->text, PRODUCT_TITLE_TEXT);
    EXPECT_TRUE(before->readOnly);
    EXPECT_TRUE(before->tabStop);
    EXPECT_EQ(after->text, PRODUCT_TITLE_TEXT);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, PRODUCT_TITLE_TEXT);
}

} // namespace
} // namespace dravo::test
