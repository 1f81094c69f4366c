// Running dialogs: how each way of closing ends the modal loop, the result it
// gives, message-map routing of IDOK, the window's destruction, and dialogs
// that cannot be built.
#include "platform/framework/afx.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"
#include "tests/framework/template_builder.h"

#include <gtest/gtest.h>

namespace {

// Control ids in the main window's template: OnRescan ends the dialog, and OnDestroy looks up
// kStatus.
constexpr int kRescan = 1004;
constexpr int kStatus = 1003;

// The main window's template with counters; Rescan ends the dialog with 42.
class ProbeDialog : public CDialog {
public:
    ProbeDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }

    int initCalls = 0;
    int executeCalls = 0;
    int destroyCalls = 0;
    bool controlsAliveAtDestroy = false;
    int endInInit = 0; // nonzero: OnInitDialog ends the dialog with it

protected:
    BOOL OnInitDialog() override
    {
        // The base runs first; an EndDialog here ends the dialog before any loop starts.
        CDialog::OnInitDialog();
        ++initCalls;
        if (endInInit)
            EndDialog(endInInit);
        return TRUE;
    }
    void OnExecute() { ++executeCalls; }
    void OnRescan() { EndDialog(42); }
    afx_msg void OnDestroy()
    {
        ++destroyCalls;
        CWnd* status = GetDlgItem(kStatus);
        // Shows that child controls are still attached when the dialog gets WM_DESTROY, before the
        // base handler runs.
        controlsAliveAtDestroy = status && afxtest::IsAttached(*status);
        CDialog::OnDestroy();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
    ON_WM_DESTROY()
    ON_BN_CLICKED(kRescan, &ProbeDialog::OnRescan)
END_MESSAGE_MAP()

// As the main window does: IDOK is Execute and never closes.
class RoutedDialog : public ProbeDialog {
    DECLARE_MESSAGE_MAP()
};

// Mapping IDOK to OnExecute replaces CDialog's default, so OK and Enter no longer close the
// dialog.
BEGIN_MESSAGE_MAP(RoutedDialog, ProbeDialog)
    ON_BN_CLICKED(IDOK, &RoutedDialog::OnExecute)
END_MESSAGE_MAP()

enum class Action { ClickOk, PressEnter, ClickCancel, PressEscape, CloseBox, SystemMenuClose, ClickRescan };

// Each helper must report that the action was delivered.
void Perform(CDialog& dialog, Action action)
{
    switch (action) {
    case Action::ClickOk:
        EXPECT_TRUE(afxtest::ClickButton(dialog, IDOK));
        break;
    case Action::PressEnter:
        EXPECT_TRUE(afxtest::PressKey(dialog, afxtest::Key::Enter));
        break;
    case Action::ClickCancel:
        EXPECT_TRUE(afxtest::ClickButton(dialog, IDCANCEL));
        break;
    case Action::PressEscape:
        EXPECT_TRUE(afxtest::PressKey(dialog, afxtest::Key::Escape));
        break;
    case Action::CloseBox:
        EXPECT_TRUE(afxtest::CloseWindow(dialog));
        break;
    case Action::SystemMenuClose:
        EXPECT_TRUE(afxtest::ChooseSystemMenuItem(dialog, SC_CLOSE));
        break;
    case Action::ClickRescan:
        EXPECT_TRUE(afxtest::ClickButton(dialog, kRescan));
        break;
    }
}

struct ModalCase {
    const char* name;
    bool routed;
    Action action;
    INT_PTR result; // afxtest::kEndedByTest: the action left the dialog open
    int executeCalls;
};

// Routed OK and Enter run OnExecute and leave the dialog open, so RunModal ends it with
// kEndedByTest. Cancel, Escape, the close box and the system menu give IDCANCEL in either dialog,
// because RoutedDialog maps only IDOK.
const ModalCase kCases[] = {
    {"OkEndsPlainDialog", false, Action::ClickOk, IDOK, 0},
    {"EnterEndsPlainDialog", false, Action::PressEnter, IDOK, 0},
    {"OkRoutedStaysOpen", true, Action::ClickOk, afxtest::kEndedByTest, 1},
    {"EnterRoutedStaysOpen", true, Action::PressEnter, afxtest::kEndedByTest, 1},
    {"CancelButton", true, Action::ClickCancel, IDCANCEL, 0},
    {"Escape", true, Action::PressEscape, IDCANCEL, 0},
    {"EscapePlain", false, Action::PressEscape, IDCANCEL, 0},
    {"CloseBox", true, Action::CloseBox, IDCANCEL, 0},
    {"SystemMenuClose", true, Action::SystemMenuClose, IDCANCEL, 0},
    {"HandlerEndsWithItsValue", true, Action::ClickRescan, 42, 0},
};

class ModalCaseTest : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalCaseTest, EndsAsWindowsDialogsDo)
{
    const ModalCase& c = GetParam();
    RoutedDialog routed;
    ProbeDialog plain;
    // Both objects are built and only the chosen one runs.
    ProbeDialog& dialog = c.routed ? routed : plain;
    bool visibleBefore = false;
    const INT_PTR result = afxtest::RunModal(dialog, [&] {
        // If no window is found, the default DialogInfo is read instead of a missing value.
        visibleBefore = afxtest::Dialog(dialog).value_or(afxtest::DialogInfo{}).visible;
        Perform(dialog, c.action);
    });
    EXPECT_TRUE(visibleBefore);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.executeCalls, c.executeCalls);
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_EQ(dialog.destroyCalls, 1);
    EXPECT_TRUE(dialog.controlsAliveAtDestroy);
    EXPECT_FALSE(afxtest::IsAttached(dialog));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModalCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(Modal, EndDialogDuringInitReturnsWithoutALoop)
{
    ProbeDialog dialog;
    dialog.endInInit = 7;
    // RunModal is not used: the dialog ends in OnInitDialog with 7, and its window is still
    // destroyed once.
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_EQ(dialog.destroyCalls, 1);
    EXPECT_FALSE(afxtest::IsAttached(dialog));
}

TEST(Modal, SameObjectRunsTwiceWithAFreshWindow)
{
    RoutedDialog dialog;
    EXPECT_EQ(afxtest::RunModal(dialog, [&] { afxtest::PressKey(dialog, afxtest::Key::Escape); }), IDCANCEL);
    EXPECT_EQ(afxtest::RunModal(dialog, [&] { afxtest::ClickButton(dialog, kRescan); }), 42);
    // Each DoModal builds a new window, so the counters reach 2.
    EXPECT_EQ(dialog.initCalls, 2);
    EXPECT_EQ(dialog.destroyCalls, 2);
}

class NoTemplateDialog : public CDialog {
public:
    explicit NoTemplateDialog(UINT id)
        : CDialog(id)
    {
    }
    int initCalls = 0;

protected:
    BOOL OnInitDialog() override
    {
        ++initCalls;
        return CDialog::OnInitDialog();
    }
};

TEST(Modal, MissingTemplateGivesMinusOne)
{
    NoTemplateDialog dialog(4242);
    // Id 4242 has no template, so DoModal gives -1 before OnInitDialog can run.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.initCalls, 0);
}

TEST(Modal, MalformedTemplateGivesMinusOne)
{
    afxtest::DialogShape shape;
    shape.items.resize(2);
    std::vector<std::uint8_t> bytes = afxtest::BuildTemplate(shape);
    // InitModalIndirect accepts the bytes; the cut only shows when DoModal builds the controls and
    // fails with -1.
    bytes.resize(bytes.size() - 3); // the second control is cut short
    NoTemplateDialog dialog(0);
    ASSERT_TRUE(dialog.InitModalIndirect(bytes));
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.initCalls, 0);
    EXPECT_FALSE(dialog.InitModalIndirect({}));
}

// A second dialog run from a handler is modal over the application's main
// window: the main window takes no input until it closes.
class OwnerDialog : public ProbeDialog {
public:
    std::optional<afxtest::DialogInfo> aboutSeen;
    std::optional<afxtest::DialogInfo> mainSeen;
    INT_PTR aboutResult = 0;

protected:
    void OnOpenAbout()
    {
        CDialog about(afxtest::kAboutDialogId);
        // Runs inside the About box's own loop, nested in the main dialog's, and records both
        // dialogs before closing the box.
        afxtest::OnNextModal([&] {
            aboutSeen = afxtest::Dialog(about);
            mainSeen = afxtest::Dialog(*this);
            afxtest::ClickButton(about, IDOK);
        });
        aboutResult = about.DoModal();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerDialog, ProbeDialog)
    ON_BN_CLICKED(IDOK, &OwnerDialog::OnOpenAbout)
END_MESSAGE_MAP()

TEST(Modal, SecondDialogIsOwnedByTheMainWindow)
{
    OwnerDialog main;
    // Setting the main window makes the About box owned by it; it is cleared afterwards because
    // the object dies with this test.
    AfxGetApp()->m_pMainWnd = &main;
    // Starts as true so that only a real read of an unblocked window passes.
    bool blockedAfter = true;
    afxtest::RunModal(main, [&] {
        afxtest::ClickButton(main, IDOK);
        blockedAfter = afxtest::Dialog(main)->blocked;
    });
    AfxGetApp()->m_pMainWnd = nullptr;
    EXPECT_EQ(main.aboutResult, IDOK);
    ASSERT_TRUE(main.aboutSeen.has_value());
    EXPECT_EQ(main.aboutSeen->owner, &main);
    EXPECT_FALSE(main.aboutSeen->blocked);
    ASSERT_TRUE(main.mainSeen.has_value());
    EXPECT_TRUE(main.mainSeen->blocked);
    EXPECT_FALSE(blockedAfter);
}

} // namespace
