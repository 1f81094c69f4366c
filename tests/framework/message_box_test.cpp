// Message boxes: the application's box (caption = application name, the
// exclamation icon added to an OK box with none), boxes owned by a window,
// their results, and texts shown as they are.
#include "platform/framework/afx.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows the box; inside its loop records what it shows and answers with `answer`.
template <class Show>
int ShowAndAnswer(Show show, int answer, std::optional<afxtest::MessageBoxInfo>& seen)
{
    // Registered before show(), because show() blocks until the box closes; the box's details are
    // copied before it is answered.
    afxtest::OnNextModal([&] {
        seen = afxtest::FindMessageBox();
        EXPECT_TRUE(afxtest::CloseMessageBox(answer));
    });
    return show();
}

TEST(AppMessageBox, CaptionIsTheExecutableNameAndOkGetsTheExclamationIcon)
{
    // With no main window the box has no owner, which the last check relies on.
    ASSERT_EQ(AfxGetMainWnd(), nullptr);
    std::optional<afxtest::MessageBoxInfo> seen;
    const int result = ShowAndAnswer(
        [] { return AfxMessageBox("It is forbidden to launch more than 20 instance of this application."); }, IDOK,
        seen);
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, "It is forbidden to launch more than 20 instance of this application.");
    // The session names the application after the executable, so the caption and m_pszAppName
    // agree.
    EXPECT_EQ(seen->caption, "framework_tests");
    EXPECT_EQ(std::string(AfxGetApp()->m_pszAppName), "framework_tests");
    EXPECT_EQ(seen->icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(seen->buttons, MB_OK);
    EXPECT_EQ(seen->owner, nullptr);
}

TEST(AppMessageBox, IconsAddedWhereNoneIsNamed)
{
    struct Case {
        UINT type;
        UINT icon;
        int answer;
    };
    // OK boxes get the exclamation icon and yes/no boxes the question icon; named icons are kept,
    // and retry/cancel gets none. The answers differ per case, so each return value is checked
    // against the button pressed.
    const Case cases[] = {
        {MB_OK, MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, MB_ICONEXCLAMATION, IDCANCEL},
        {MB_YESNO, MB_ICONQUESTION, IDNO},
        {MB_YESNOCANCEL, MB_ICONQUESTION, IDYES},
        {MB_OK | MB_ICONERROR, MB_ICONERROR, IDOK},
        {MB_OK | MB_ICONINFORMATION, MB_ICONINFORMATION, IDOK},
        {MB_RETRYCANCEL, 0, IDRETRY},
    };
    for (const Case& c : cases) {
        // Shows the type number of the failing case.
        SCOPED_TRACE(c.type);
        std::optional<afxtest::MessageBoxInfo> seen;
        EXPECT_EQ(ShowAndAnswer([&] { return AfxMessageBox("text", c.type); }, c.answer, seen), c.answer);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->buttons, c.type & MB_TYPEMASK);
    }
}

TEST(AppMessageBox, EscapeOnAnOkBoxIsOk)
{
    // Presses Escape on the real Qt box, with no helper, to show that Escape on an OK-only box
    // returns IDOK.
    afxtest::OnNextModal([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(AfxMessageBox("text", MB_OK), IDOK);
}

class OwnerDialog : public CDialog {
public:
    OwnerDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }
};

TEST(WindowMessageBox, OwnedByTheWindowAndModalOverIt)
{
    OwnerDialog dialog;
    std::optional<afxtest::MessageBoxInfo> seen;
    bool blocked = false;
    int result = 0;
    afxtest::RunModal(dialog, [&] {
        afxtest::OnNextModal([&] {
            seen = afxtest::FindMessageBox();
            // Read while the box is open: the owning dialog must take no input then.
            blocked = afxtest::Dialog(dialog)->blocked;
            afxtest::CloseMessageBox(IDOK);
        });
        result = dialog.MessageBox("Illegal device connected.", "Error", MB_OK | MB_ICONERROR);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, "Illegal device connected.");
    EXPECT_EQ(seen->caption, "Error");
    // AfxMessageBox would add the exclamation icon to an OK box; MessageBox adds nothing.
    EXPECT_EQ(seen->icon, MB_ICONERROR); // an owned box keeps exactly the icon it names
    EXPECT_EQ(seen->owner, &dialog);
    EXPECT_TRUE(seen->modal);
    EXPECT_TRUE(blocked);
}

TEST(WindowMessageBox, NoCaptionMeansTheApplicationName)
{
    OwnerDialog dialog;
    std::optional<afxtest::MessageBoxInfo> seen;
    afxtest::RunModal(dialog, [&] {
        afxtest::OnNextModal([&] {
            seen = afxtest::FindMessageBox();
            afxtest::CloseMessageBox(IDOK);
        });
        dialog.MessageBox("text");
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->caption, "framework_tests");
    // No icon is added here either, unlike the application's box.
    EXPECT_EQ(seen->icon, 0u);
}

TEST(WindowMessageBox, AppBoxIsOwnedByTheRunningMainWindow)
{
    OwnerDialog dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    std::optional<afxtest::MessageBoxInfo> seen;
    afxtest::RunModal(dialog, [&] {
        afxtest::OnNextModal([&] {
            seen = afxtest::FindMessageBox();
            afxtest::CloseMessageBox(IDOK);
        });
        AfxMessageBox("text");
    });
    // Cleared because the dialog object dies at the end of this test, and other tests expect no
    // main window.
    AfxGetApp()->m_pMainWnd = nullptr;
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->owner, &dialog);
}

TEST(WindowMessageBox, TextIsNeverReadAsMarkup)
{
    OwnerDialog dialog;
    QString shown;
    // AutoText is the value to be replaced, so an unread format fails the test.
    Qt::TextFormat format = Qt::AutoText;
    afxtest::RunModal(dialog, [&] {
        afxtest::OnNextModal([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            format = box->textFormat();
            afxtest::CloseMessageBox(IDOK);
        });
        dialog.MessageBox("<b>Lumora</b> & <i>co</i>", "Error", MB_OK);
    });
    // The tags and ampersand come back verbatim, and PlainText means they are not rendered.
    EXPECT_EQ(shown, QStringLiteral("<b>Lumora</b> & <i>co</i>"));
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
