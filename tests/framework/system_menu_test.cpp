// The system menu's stand-in: items the dialog appends appear in its context
// menu after Close; the first appended command also answers F1; every item
// reaches OnSysCommand as a system command.
#include "platform/framework/afx.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"

#include "platform/framework/qt/backend.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The command id appended to the system menu. Its low four bits are zero, so the 0xFFF0 mask in
// OnSysCommand still matches it exactly.
constexpr UINT kAboutCommand = 0x0010;

// Runs on the main template. When asked to, OnInitDialog appends a separator and one item to the
// system menu. Every system command that arrives is recorded, so each test can check both the
// menu's contents and what actually reached the dialog.
class MenuDialog : public CDialog {
public:
    explicit MenuDialog(bool appendAbout, UINT aboutFlags = MF_STRING)
        : CDialog(afxtest::kMainDialogId)
        , m_appendAbout(appendAbout)
        , m_aboutFlags(aboutFlags)
    {
    }

    // Each nID passed to OnSysCommand, in the order it arrived. This includes commands that go on
    // to the default handling.
    std::vector<UINT> commands;
    // The menu's item count taken right after the append. It stays 0 when nothing is appended.
    UINT itemCount = 0;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (m_appendAbout) {
            // FALSE asks for the menu itself, to change. TRUE reverts it, as
            // RevertDropsAppendedItems shows.
            CMenu* menu = GetSystemMenu(FALSE);
            EXPECT_NE(menu, nullptr);
            if (menu) {
                CString text;
                EXPECT_TRUE(text.LoadString(101));
                // The separator goes first, so the appended item sits after Close with a divider
                // between them.
                menu->AppendMenu(MF_SEPARATOR);
                menu->AppendMenu(m_aboutFlags, kAboutCommand, text);
                itemCount = menu->GetMenuItemCount();
            }
        }
        return TRUE;
    }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        commands.push_back(nID);
        // The appended command is consumed here. Every other command falls through to CDialog,
        // where SC_CLOSE cancels the dialog.
        if ((nID & 0xFFF0) != kAboutCommand)
            CDialog::OnSysCommand(nID, lParam);
    }
    DECLARE_MESSAGE_MAP()

private:
    bool m_appendAbout;
    UINT m_aboutFlags;
};

// Routes WM_SYSCOMMAND to OnSysCommand. Without this entry, `commands` would stay empty.
BEGIN_MESSAGE_MAP(MenuDialog, CDialog)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

TEST(SystemMenu, AppendedItemsFollowClose)
{
    MenuDialog dialog(true);
    std::vector<afxtest::MenuItemInfo> items;
    // RunModal runs the lambda while the dialog is open. SystemMenu takes a snapshot of the menu's
    // items at that moment.
    afxtest::RunModal(dialog, [&] { items = afxtest::SystemMenu(dialog); });
    // The count right after the append is 2, while the snapshot also lists Close ahead of those
    // two.
    EXPECT_EQ(dialog.itemCount, 2u);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, SC_CLOSE);
    EXPECT_EQ(items[0].text, "&Close");
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].id, kAboutCommand);
    EXPECT_EQ(items[2].text, "About Lumora Updater(&A)...");
    // The first appended command is the one that gets F1 as its shortcut.
    EXPECT_EQ(items[2].shortcut, "F1");
    EXPECT_TRUE(items[2].enabled);
}

// F1 reaches OnSysCommand(0x10) wherever the focus is, and leaves the dialog open.
TEST(SystemMenu, F1SendsTheAboutCommandFromAnyControl)
{
    // IDOK is expected to hold the focus when the dialog opens. Only the other two ids need
    // TypeText to move the focus.
    for (const int focusId : {IDOK, 1000, 1003}) {
        SCOPED_TRACE(focusId);
        MenuDialog dialog(true);
        bool stillOpen = false;
        afxtest::RunModal(dialog, [&] {
            if (focusId != IDOK)
                afxtest::TypeText(dialog, focusId, ""); // moves the focus there
            EXPECT_TRUE(afxtest::FindControl(dialog, focusId)->focused);
            afxtest::PressKey(dialog, afxtest::Key::F1);
            // This is read while still inside the modal run, so it shows that F1 did not close the
            // dialog.
            stillOpen = afxtest::Dialog(dialog)->visible;
        });
        EXPECT_EQ(dialog.commands, std::vector<UINT>{kAboutCommand});
        EXPECT_TRUE(stillOpen);
    }
}

TEST(SystemMenu, ChoosingItemsSendsSystemCommands)
{
    MenuDialog dialog(true);
    const INT_PTR result = afxtest::RunModal(dialog, [&] {
        EXPECT_TRUE(afxtest::ChooseSystemMenuItem(dialog, kAboutCommand));
        // An id that no item has returns false and sends nothing, so `commands` holds only two
        // entries.
        EXPECT_FALSE(afxtest::ChooseSystemMenuItem(dialog, 0x20)); // no such item
        EXPECT_TRUE(afxtest::ChooseSystemMenuItem(dialog, SC_CLOSE));
    });
    // Close goes on to the default handling, which cancels the dialog.
    EXPECT_EQ(dialog.commands, (std::vector<UINT>{kAboutCommand, SC_CLOSE}));
    EXPECT_EQ(result, IDCANCEL);
}

// Waits (bounded) for the pop-up menu to open, then hands it to `use`.
void WhenMenuOpens(std::function<void(QMenu&)> use, int triesLeft = 5000)
{
    // Each try is a 1 ms single-shot timer, rescheduled until a QMenu is the active popup. After
    // 5000 misses it stops, and `use` is never called. The timer is armed before the click is
    // sent, so it can fire in whatever event loop runs while the menu is open.
    QTimer::singleShot(1, [use = std::move(use), triesLeft]() mutable {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            use(*menu);
            return;
        }
        if (triesLeft > 0)
            WhenMenuOpens(std::move(use), triesLeft - 1);
    });
}

// The real pop-up, as a right click opens it: its texts, and its About item
// chosen with the keyboard.
TEST(SystemMenu, RightClickMenuShowsAndRunsTheItems)
{
    MenuDialog dialog(true);
    QStringList texts;
    afxtest::RunModal(dialog, [&] {
        QWidget* window = AfxBackend::Widget(dialog);
        ASSERT_NE(window, nullptr);
        WhenMenuOpens([&](QMenu& menu) {
            // Separators are recorded as "-". The About text carries its shortcut after a tab, as
            // "\tF1".
            for (QAction* action : menu.actions())
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            for (QAction* action : menu.actions()) {
                // Items are matched by the command id kept in each action's data. Return then
                // triggers the active action.
                if (action->data().toUInt() == kAboutCommand)
                    menu.setActiveAction(action);
            }
            QTest::keyClick(&menu, Qt::Key_Return);
        });
        // The click at (4, 4) is given in window coordinates, together with the same point mapped
        // to global coordinates.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), window->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(window, &click);
    });
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Close"), QStringLiteral("-"),
                                  QStringLiteral("About Lumora Updater(&A)...\tF1")}));
    EXPECT_EQ(dialog.commands, std::vector<UINT>{kAboutCommand});
}

TEST(SystemMenu, WithoutAppendedItemsF1DoesNothing)
{
    // With nothing appended, F1 has no command to send, and only Close is listed.
    MenuDialog dialog(false);
    std::vector<afxtest::MenuItemInfo> items;
    afxtest::RunModal(dialog, [&] {
        afxtest::PressKey(dialog, afxtest::Key::F1);
        items = afxtest::SystemMenu(dialog);
    });
    EXPECT_TRUE(dialog.commands.empty());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, SC_CLOSE);
}

TEST(SystemMenu, GrayedItemCannotBeChosen)
{
    // A grayed item cannot be chosen and gets no F1 shortcut, so neither path reaches
    // OnSysCommand.
    MenuDialog dialog(true, MF_STRING | MF_GRAYED);
    std::vector<afxtest::MenuItemInfo> items;
    afxtest::RunModal(dialog, [&] {
        EXPECT_FALSE(afxtest::ChooseSystemMenuItem(dialog, kAboutCommand));
        afxtest::PressKey(dialog, afxtest::Key::F1);
        items = afxtest::SystemMenu(dialog);
    });
    EXPECT_TRUE(dialog.commands.empty());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[2].enabled);
    EXPECT_EQ(items[2].shortcut, "");
}

TEST(SystemMenu, RevertDropsAppendedItems)
{
    MenuDialog dialog(true);
    std::vector<afxtest::MenuItemInfo> items;
    bool revertGaveNull = false;
    afxtest::RunModal(dialog, [&] {
        // GetSystemMenu(TRUE) gives null. Afterwards only Close remains in the menu.
        revertGaveNull = dialog.GetSystemMenu(TRUE) == nullptr;
        items = afxtest::SystemMenu(dialog);
    });
    EXPECT_TRUE(revertGaveNull);
    EXPECT_EQ(items.size(), 1u);
    // Not a dialog, no system menu.
    CWnd control;
    // A plain CWnd that is not a dialog has no system menu at all.
    EXPECT_EQ(control.GetSystemMenu(FALSE), nullptr);
}

} // namespace
