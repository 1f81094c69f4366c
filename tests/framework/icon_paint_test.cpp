// The application icon, window icons, and painting through the message map.
#include "platform/framework/afx.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Icons, LoadIconGivesTheSharedGroupWithEverySize)
{
    // Loading the same id again returns the same handle, not a new one; IconSizes must report 16,
    // 32 and 48, and an id with no icon gives nullptr.
    HICON icon = AfxGetApp()->LoadIcon(afxtest::kIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(AfxGetApp()->LoadIcon(afxtest::kIconId), icon);
    EXPECT_EQ(afxtest::IconSizes(icon), (std::vector<int>{16, 32, 48}));
    EXPECT_EQ(AfxGetApp()->LoadIcon(999), nullptr);
}

class IconDialog : public CDialog {
public:
    IconDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }
};

TEST(Icons, SetIconReturnsThePreviousOne)
{
    IconDialog dialog;
    HICON icon = AfxGetApp()->LoadIcon(afxtest::kIconId);
    // Big and small icons are separate slots: the first set of each returns nullptr, and only the
    // second big set returns the icon.
    afxtest::RunModal(dialog, [&] {
        EXPECT_FALSE(afxtest::Dialog(dialog)->hasIcon);
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, FALSE), nullptr);
        EXPECT_EQ(dialog.SetIcon(icon, TRUE), icon);
        EXPECT_EQ(dialog.GetIcon(TRUE), icon);
        EXPECT_EQ(dialog.GetIcon(FALSE), icon);
        EXPECT_TRUE(afxtest::Dialog(dialog)->hasIcon);
        // A control is no window of its own: no icon.
        EXPECT_EQ(dialog.GetDlgItem(IDOK)->SetIcon(icon, TRUE), nullptr);
        EXPECT_EQ(dialog.GetDlgItem(IDOK)->GetIcon(TRUE), nullptr);
    });
}

// Paints as the main window does when minimised, with its own OnPaint.
class PaintDialog : public CDialog {
public:
    PaintDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }

    int paints = 0;
    bool hadDc = false;
    BOOL drew = FALSE;
    CRect client;

protected:
    afx_msg void OnPaint()
    {
        ++paints;
        {
            // The block ends the paint DC before CDialog::OnPaint runs. With a client width of 200
            // and a 32-pixel icon, x = (200 - 32 + 1) / 2 = 84.
            CPaintDC dc(this);
            hadDc = dc.GetSafeHdc() != nullptr;
            GetClientRect(&client);
            const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
            const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
            drew = dc.DrawIcon(x, y, AfxGetApp()->LoadIcon(afxtest::kIconId));
        }
        CDialog::OnPaint();
    }
    // Returns the icon as the HCURSOR, so WM_QUERYDRAGICON yields the icon handle.
    afx_msg HCURSOR OnQueryDragIcon() { return AfxGetApp()->LoadIcon(afxtest::kIconId); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintDialog, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

TEST(Painting, PaintGoesThroughTheMessageMap)
{
    PaintDialog dialog;
    const std::string picture = ::testing::TempDir() + "framework_paint.png";
    // Taking the screenshot inside the loop makes the dialog paint; the fields set in OnPaint
    // outlive the window.
    afxtest::RunModal(dialog, [&] { EXPECT_TRUE(afxtest::SaveScreenshot(dialog, picture)); });
    EXPECT_GT(dialog.paints, 0);
    EXPECT_TRUE(dialog.hadDc);
    EXPECT_TRUE(dialog.drew);
    const auto info = afxtest::Dialog(dialog);
    EXPECT_FALSE(info.has_value()); // gone after DoModal
    EXPECT_GT(dialog.client.Width(), 0);
    EXPECT_GT(dialog.client.Height(), 0);
    std::remove(picture.c_str());
}

TEST(Painting, OutsidePaintTheDcDrawsNothing)
{
    PaintDialog dialog;
    // Each value starts opposite to what is expected, so the test fails if the lambda never runs.
    BOOL drew = TRUE;
    bool hadDc = true;
    LRESULT dragIcon = 0;
    afxtest::RunModal(dialog, [&] {
        CPaintDC dc(&dialog);
        hadDc = dc.GetSafeHdc() != nullptr;
        drew = dc.DrawIcon(0, 0, AfxGetApp()->LoadIcon(afxtest::kIconId));
        // Sent through the message map, the handler's HCURSOR comes back as the LRESULT.
        dragIcon = dialog.SendMessage(WM_QUERYDRAGICON);
    });
    EXPECT_FALSE(hadDc);
    EXPECT_FALSE(drew);
    EXPECT_EQ(reinterpret_cast<HICON>(dragIcon), AfxGetApp()->LoadIcon(afxtest::kIconId));
}

TEST(Painting, MinimiseAndRestoreThroughSystemCommands)
{
    IconDialog dialog;
    // Starts opposite to the expected values, for the same reason as above.
    BOOL iconicAfterMinimise = FALSE;
    BOOL iconicAfterRestore = TRUE;
    afxtest::RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.IsIconic());
        dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
        iconicAfterMinimise = dialog.IsIconic();
        dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
        iconicAfterRestore = dialog.IsIconic();
    });
    EXPECT_TRUE(iconicAfterMinimise);
    EXPECT_FALSE(iconicAfterRestore);
}

} // namespace
