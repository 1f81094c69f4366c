// The control wrappers on the main window's controls: combo-box selection
// rules and exact item bytes, the 32-bit progress range, edit texts, enabling,
// and binding.
#include "platform/framework/afx.h"
#include "platform/framework/qt/backend.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// "USB Audio Device" in Japanese, Shift-JIS (code page 932), 23 bytes.
const char kShiftJisName[] = "\x55\x53\x42\x20\x83\x49\x81\x5B\x83\x66\x83\x42\x83\x49\x20\x83\x66\x83\x6F\x83"
                             "\x43\x83\x58";

class ControlsDialog : public CDialog {
public:
    ControlsDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }

    CComboBox m_midiIn;
    CComboBox m_midiOut;
    CProgressCtrl m_progress;
    CButton m_execute;
    CEdit m_status;
    CButton m_rescan;
    CStatic m_picture;
    CEdit m_step;
    // Counts the clicks that reached OnExecute through the message map, so a test can tell whether
    // a click was delivered or blocked.
    int executeCalls = 0;

protected:
    // Binds each wrapper to its template control, so later calls on the member act on that
    // control. 1005 is the template's bitmap static. IDCANCEL is left unbound, so GetDlgItem has
    // to hand out a wrapper of its own for it.
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 1000, m_midiIn);
        DDX_Control(pDX, 1001, m_midiOut);
        DDX_Control(pDX, 1002, m_progress);
        DDX_Control(pDX, IDOK, m_execute);
        DDX_Control(pDX, 1003, m_status);
        DDX_Control(pDX, 1004, m_rescan);
        DDX_Control(pDX, 1005, m_picture);
        DDX_Control(pDX, 1006, m_step);
    }
    void OnExecute() { ++executeCalls; }

    DECLARE_MESSAGE_MAP()
};

// Routes the IDOK button's click to OnExecute; without this entry ClickButton would never change
// executeCalls.
BEGIN_MESSAGE_MAP(ControlsDialog, CDialog)
    ON_BN_CLICKED(IDOK, &ControlsDialog::OnExecute)
END_MESSAGE_MAP()

template <class Widget>
Widget* WidgetOf(const CWnd& wnd)
{
    // Asks the backend for the Qt widget behind a wrapper. qobject_cast gives null when that
    // widget is of another type, so each test checks the pointer before using it.
    return qobject_cast<Widget*>(AfxBackend::Widget(wnd));
}

TEST(ComboBox, SelectionFollowsTheWindowsRules)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        CComboBox& combo = dialog.m_midiOut;
        EXPECT_EQ(combo.GetCount(), 0);
        EXPECT_EQ(combo.GetCurSel(), CB_ERR);
        // The return value is the new item's index, in the order added. The template forbids
        // CBS_SORT, so "Lumora" stays at 1 and "Lumora (2)" at 2.
        EXPECT_EQ(combo.AddString("USB Audio Device"), 0);
        // Nothing is selected by adding, not even the first item.
        EXPECT_EQ(combo.GetCurSel(), CB_ERR);
        EXPECT_EQ(combo.AddString("Lumora"), 1);
        EXPECT_EQ(combo.AddString("Lumora (2)"), 2);
        // A null string is refused with CB_ERR and adds no item, so the count stays at three.
        EXPECT_EQ(combo.AddString(nullptr), CB_ERR);
        EXPECT_EQ(combo.GetCount(), 3);
        EXPECT_EQ(combo.GetCurSel(), CB_ERR);

        EXPECT_EQ(combo.SetCurSel(1), 1);
        EXPECT_EQ(combo.GetCurSel(), 1);
        CString text;
        combo.GetWindowText(text);
        // For a drop-down list, the window text is the text of the selected item.
        EXPECT_EQ(text.str(), "Lumora");
        // Adding keeps the selection where it is.
        EXPECT_EQ(combo.AddString("Other"), 3);
        EXPECT_EQ(combo.GetCurSel(), 1);

        struct Case {
            int index;
            int returned;
        };
        // Each case starts from selection 1. With four items (0..3), index 4 is out of range and
        // -1 and -7 are negative, so they return CB_ERR; 2 and 0 return themselves.
        for (const Case c : {Case{4, CB_ERR}, Case{2, 2}, Case{-1, CB_ERR}, Case{-7, CB_ERR}, Case{0, 0}}) {
            combo.SetCurSel(1);
            EXPECT_EQ(combo.SetCurSel(c.index), c.returned) << c.index;
            // A failed selection clears the old one.
            EXPECT_EQ(combo.GetCurSel(), c.returned) << c.index;
        }

        // An out-of-range index returns CB_ERR and leaves the text empty. A valid one returns the
        // byte count without terminator: "Lumora (2)" gives 10.
        EXPECT_EQ(combo.GetLBText(4, text), CB_ERR);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_EQ(combo.GetLBTextLen(-1), CB_ERR);
        EXPECT_EQ(combo.GetLBText(2, text), 10);
        EXPECT_EQ(text.str(), "Lumora (2)");

        // Clears the items and the selection, so indices start again at 0 and nothing is selected.
        combo.ResetContent();
        EXPECT_EQ(combo.GetCount(), 0);
        EXPECT_EQ(combo.GetCurSel(), CB_ERR);
        EXPECT_EQ(combo.AddString("Again"), 0);
        EXPECT_EQ(combo.GetCurSel(), CB_ERR);
        // The other list is a list of its own.
        EXPECT_EQ(dialog.m_midiIn.GetCount(), 0);
    });
}

TEST(ComboBox, ItemsKeepTheirBytesExactly)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        CComboBox& combo = dialog.m_midiIn;
        const std::string latin1("Caf\xE9", 4);
        // Three encodings side by side: a multibyte non-UTF-8 name, UTF-8 and a single Latin-1
        // byte. Each must come back byte for byte.
        ASSERT_EQ(combo.AddString(kShiftJisName), 0);
        ASSERT_EQ(combo.AddString("\xC3\xA9t\xC3\xA9"), 1); // UTF-8
        ASSERT_EQ(combo.AddString(latin1.c_str()), 2);

        CString text;
        // Lengths count bytes, not characters: 23 for the Shift-JIS name, 4 for the Latin-1 text.
        EXPECT_EQ(combo.GetLBTextLen(0), 23);
        EXPECT_EQ(combo.GetLBText(0, text), 23);
        EXPECT_EQ(text.str(), std::string(kShiftJisName));
        EXPECT_EQ(combo.GetLBText(2, text), 4);
        EXPECT_EQ(text.str(), latin1);

        // What the user sees: UTF-8 as itself, anything else byte by byte.
        QComboBox* widget = WidgetOf<QComboBox>(combo);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->itemText(1), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
        EXPECT_EQ(widget->itemText(2), QString::fromLatin1("Caf\xE9"));
        EXPECT_EQ(widget->itemText(0), QString::fromLatin1(kShiftJisName));

        // Selecting the item gives back its original bytes, not the Latin-1 text the widget shows.
        combo.SetCurSel(0);
        combo.GetWindowText(text);
        EXPECT_EQ(text.str(), std::string(kShiftJisName));
    });
}

TEST(ProgressCtrl, RangeAndPositionAreFull32Bit)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        CProgressCtrl& progress = dialog.m_progress;
        int low = -1;
        int high = -1;
        // Both start at -1, so the check below sees values written by GetRange and not leftovers.
        progress.GetRange(low, high);
        EXPECT_EQ(low, 0); // the control's default range
        EXPECT_EQ(high, 100);

        // 3231744 is beyond 16 bits; SetRange32 keeps it whole. SetPos returns the previous
        // position, 0 here.
        progress.SetRange32(0, 3231744);
        progress.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 3231744);
        EXPECT_EQ(progress.SetPos(3000000), 0);
        EXPECT_EQ(progress.GetPos(), 3000000);
        QProgressBar* bar = WidgetOf<QProgressBar>(progress);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maximum(), 3231744);
        EXPECT_EQ(bar->value(), 3000000);

        struct Case {
            int lower, upper, set, expected;
        };
        // The position is clamped into [lower, upper]. 4000000 becomes 3231744; -5 becomes 0; 0 in
        // -100..-10 becomes -10; the single-value range 5..5 gives 5; 123 survives a nearly full
        // int range.
        const Case cases[] = {
            {0, 3231744, 3231744, 3231744},
            {0, 3231744, 4000000, 3231744},
            {0, 3231744, -5, 0},
            {-100, -10, -50, -50},
            {-100, -10, 0, -10},
            {5, 5, 9, 5},
            {-2147483647, 2147483647, 123, 123},
        };
        for (const Case& c : cases) {
            progress.SetRange32(c.lower, c.upper);
            progress.SetPos(c.set);
            EXPECT_EQ(progress.GetPos(), c.expected) << c.lower << ".." << c.upper << " set " << c.set;
            // Never the "busy" animation Qt shows for an empty range.
            EXPECT_LT(bar->minimum(), bar->maximum());
        }

        // A new range clamps the position already set.
        progress.SetRange32(0, 1000);
        progress.SetPos(900);
        // Narrowing the range pulls 900 down to 100. The following SetPos then returns that
        // clamped 100 as the previous position.
        progress.SetRange32(0, 100);
        EXPECT_EQ(progress.GetPos(), 100);
        EXPECT_EQ(progress.SetPos(50), 100);
    });
}

TEST(Edit, ReadOnlyTextCanBeCopiedButNotTyped)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        // 1003 is the read-only status edit from the template.
        dialog.m_status.SetWindowText("Erasing Flash memory.");
        CString text;
        dialog.m_status.GetWindowText(text);
        EXPECT_EQ(text.str(), "Erasing Flash memory.");

        // The keys are delivered (TypeText reports true), yet the text stays as it was. Selecting
        // all and copying still yields the whole text.
        EXPECT_TRUE(afxtest::TypeText(dialog, 1003, "xyz"));
        dialog.m_status.GetWindowText(text);
        EXPECT_EQ(text.str(), "Erasing Flash memory.");
        EXPECT_EQ(afxtest::SelectAllAndCopy(dialog, 1003), std::optional<std::string>("Erasing Flash memory."));

        // A writable edit does take typing, and reports what it shows then.
        dialog.m_step.SetReadOnly(FALSE);
        dialog.m_step.SetWindowText("3/9");
        EXPECT_TRUE(afxtest::TypeText(dialog, 1006, "!"));
        dialog.m_step.GetWindowText(text);
        EXPECT_EQ(text.str(), "3/9!");
    });
}

TEST(Edit, BoundedGetWindowTextTruncatesAndTerminates)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        dialog.m_status.SetWindowText("Transfer error occurred.");
        // 24 bytes, without terminator.
        EXPECT_EQ(dialog.m_status.GetWindowTextLength(), 24);
        struct Case {
            int size;
            int copied;
            const char* text;
        };
        // The size includes the terminator. Size 1 copies nothing but the terminator; size 5
        // copies "Tran" plus NUL; 25 is just enough for all 24. The '#' fill shows that
        // buffer[size] is never written.
        for (const Case c : {Case{1, 0, ""}, Case{5, 4, "Tran"}, Case{25, 24, "Transfer error occurred."},
                             Case{100, 24, "Transfer error occurred."}}) {
            char buffer[101];
            std::fill(std::begin(buffer), std::end(buffer), '#');
            EXPECT_EQ(dialog.m_status.GetWindowText(buffer, c.size), c.copied) << c.size;
            EXPECT_STREQ(buffer, c.text);
            EXPECT_EQ(buffer[c.size], '#') << "wrote past the given size " << c.size;
        }
        char untouched = '#';
        // A size of 0 returns 0 and writes no byte at all, not even a terminator.
        EXPECT_EQ(dialog.m_status.GetWindowText(&untouched, 0), 0);
        EXPECT_EQ(untouched, '#');
    });
}

TEST(Wnd, EnableWindowReportsThePreviousStateAndBlocksClicks)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        // EnableWindow returns nonzero only when the window was disabled before the call. The
        // template forbids WS_DISABLED on Execute, so the first call returns false.
        EXPECT_FALSE(dialog.m_execute.EnableWindow(FALSE)); // was enabled
        EXPECT_TRUE(dialog.m_execute.EnableWindow(FALSE));  // was disabled
        EXPECT_FALSE(dialog.m_execute.IsWindowEnabled());
        EXPECT_FALSE(afxtest::FindControl(dialog, IDOK)->enabled);
        // A click on a disabled button is not delivered, and OnExecute never runs.
        EXPECT_FALSE(afxtest::ClickButton(dialog, IDOK));
        EXPECT_EQ(dialog.executeCalls, 0);

        EXPECT_TRUE(dialog.m_execute.EnableWindow(TRUE));
        EXPECT_TRUE(dialog.m_execute.IsWindowEnabled());
        EXPECT_TRUE(afxtest::ClickButton(dialog, IDOK));
        EXPECT_EQ(dialog.executeCalls, 1);
    });
}

TEST(Wnd, StaticTextHidesAccessKeyMarksButKeepsTheBytes)
{
    ControlsDialog dialog;
    afxtest::RunModal(dialog, [&] {
        CWnd* picture = dialog.GetDlgItem(1005);
        ASSERT_NE(picture, nullptr);
        // "&&" shows as a literal ampersand and a single '&' marks an access key, hidden in the
        // label. GetWindowText still returns the bytes as set.
        picture->SetWindowText("Save && &Quit");
        EXPECT_EQ(WidgetOf<QLabel>(*picture)->text(), QStringLiteral("Save & Quit"));
        CString text;
        picture->GetWindowText(text);
        EXPECT_EQ(text.str(), "Save && &Quit");
    });
}

TEST(Wnd, GetDlgItemGivesTheBoundWrapperOrAStableTemporaryOne)
{
    ControlsDialog dialog;
    CWnd* afterwards = nullptr;
    afxtest::RunModal(dialog, [&] {
        // A bound id returns the member wrapper itself, and an id absent from the template returns
        // null. IDCANCEL gets a temporary wrapper that is the same pointer on each call, with its
        // id and its text "Exit" from the template.
        EXPECT_EQ(dialog.GetDlgItem(1000), &dialog.m_midiIn);
        EXPECT_EQ(dialog.GetDlgItem(IDOK), &dialog.m_execute);
        EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
        CWnd* exit = dialog.GetDlgItem(IDCANCEL); // bound to nobody
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(dialog.GetDlgItem(IDCANCEL), exit);
        EXPECT_EQ(exit->GetDlgCtrlID(), IDCANCEL);
        CString text;
        exit->GetWindowText(text);
        EXPECT_EQ(text.str(), "Exit");
        EXPECT_EQ(dialog.m_step.GetDlgCtrlID(), 1006);
        // Kept so the checks after RunModal can reach a wrapper whose dialog has closed.
        afterwards = &dialog.m_status;
    });
    // After the dialog has gone, its wrappers do nothing and report nothing.
    ASSERT_NE(afterwards, nullptr);
    EXPECT_FALSE(afxtest::IsAttached(*afterwards));
    afterwards->SetWindowText("late");
    EXPECT_EQ(afterwards->GetWindowTextLength(), 0);
    EXPECT_EQ(dialog.m_midiIn.AddString("late"), CB_ERR);
    EXPECT_EQ(dialog.m_midiIn.GetCount(), 0);
    EXPECT_EQ(dialog.m_progress.SetPos(5), 0);
    EXPECT_EQ(dialog.GetDlgItem(1000), nullptr);
    // With no window, even MessageBox shows nothing and returns 0 rather than a button id.
    EXPECT_EQ(dialog.MessageBox("nobody sees this", "Error", MB_OK | MB_ICONERROR), 0);
}

// Binding fails cleanly for an id the template lacks or a wrapper bound elsewhere.
class BadBindingDialog : public CDialog {
public:
    BadBindingDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }
    CEdit m_edit;
    CEdit m_missing;
    BOOL exchangeResult = TRUE;

protected:
    // The base exchange is not called. The same m_edit is bound to 1003 and then to 1006, and 7777
    // is an id the template lacks.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, 1003, m_edit);
        DDX_Control(pDX, 1006, m_edit); // the same wrapper again, another control
        DDX_Control(pDX, 7777, m_missing);
    }
    BOOL OnInitDialog() override
    {
        // Runs DoDataExchange again; the result is stored so the test can see that a failed
        // binding makes the whole exchange report failure.
        exchangeResult = UpdateData(FALSE);
        return TRUE;
    }
};

TEST(Wnd, FailedBindingIsReportedAndLeavesOthersBound)
{
    BadBindingDialog dialog;
    afxtest::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.exchangeResult);
        // The first binding stands: m_edit keeps 1003, and 1006 stays with nobody.
        EXPECT_EQ(dialog.m_edit.GetDlgCtrlID(), 1003);
        EXPECT_FALSE(afxtest::IsAttached(dialog.m_missing));
        // A second exchange finds the wrappers already bound.
        dialog.m_edit.SetWindowText("bound");
        EXPECT_EQ(afxtest::FindControl(dialog, 1003)->text, "bound");
        // Text set through m_edit reaches 1003 only; 1006 stays empty.
        EXPECT_EQ(afxtest::FindControl(dialog, 1006)->text, "");
    });
}

} // namespace
