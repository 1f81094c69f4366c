// Dialogs as the framework builds them from templates 103 and 100 (and from a
// classic template): every control with its id, class, text, style and frame,
// positions converted from dialog units with the dialog font's base units.
#include "platform/framework/afx.h"
#include "platform/framework/dialog_units.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"
#include "tests/framework/template_builder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The id constructor builds from a numbered template. The default one is for InitModalIndirect
// with bytes the test built.
class TemplateDialog : public CDialog {
public:
    explicit TemplateDialog(UINT id)
        : CDialog(id)
    {
    }
    TemplateDialog() = default;
};

// Everything is copied out while the dialog is modal, since the widgets exist only then.
// fontExtent and fontHeight are the test's own measure of the font.
struct Snapshot {
    std::optional<afxtest::DialogInfo> dialog;
    std::vector<afxtest::ControlInfo> controls;
    std::vector<int> tabOrder;
    int fontExtent = 0;
    int fontHeight = 0;
};

Snapshot Take(CDialog& dialog)
{
    Snapshot snapshot;
    afxtest::RunModal(dialog, [&] {
        snapshot.dialog = afxtest::Dialog(dialog);
        snapshot.controls = afxtest::Controls(dialog);
        snapshot.tabOrder = afxtest::TabOrder(dialog);
        // The test's own measure of the dialog font, to check the conversion with.
        QWidget* window = QApplication::activeModalWidget();
        if (window) {
            const QFontMetrics metrics(window->font());
            // The width of the 52 letters A-Z and a-z feeds the base-unit formula in
            // ExpectDialogFrame.
            snapshot.fontExtent =
                metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
            snapshot.fontHeight = metrics.ascent() + metrics.descent();
        }
    });
    return snapshot;
}

template <std::size_t N>
void ExpectControls(const Snapshot& snapshot, const std::array<afxtest::ExpectedControl, N>& expected)
{
    ASSERT_TRUE(snapshot.dialog.has_value());
    // Expected pixels use the base units the dialog reports; ExpectDialogFrame checks those units
    // against the font separately.
    const afx::DialogBaseUnits units{snapshot.dialog->baseUnitX, snapshot.dialog->baseUnitY};
    ASSERT_EQ(snapshot.controls.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        const afxtest::ExpectedControl& want = expected[i];
        const afxtest::ControlInfo& got = snapshot.controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(want.id) + ")");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        // Text is compared only when expected non-empty. The icon's null and the empty strings are
        // skipped here; an edit's emptiness is checked below.
        if (want.text && *want.text) {
            EXPECT_EQ(got.text, want.text);
        }
        // The type is compared under its mask; every required bit must be set and every forbidden
        // bit clear. For a combo box, mask 0x3 must equal CBS_DROPDOWNLIST.
        EXPECT_EQ(got.style & want.typeMask, want.type);
        EXPECT_EQ(got.style & want.required, want.required);
        EXPECT_EQ(got.style & want.forbidden, 0u);
        EXPECT_EQ(got.dialogUnits, CRect(want.x, want.y, want.x + want.cx, want.y + want.cy));
        EXPECT_TRUE(got.visible);
        EXPECT_TRUE(got.enabled);
        // A control is a tab stop exactly when its expectation requires WS_TABSTOP.
        EXPECT_EQ(got.tabStop, (want.required & WS_TABSTOP) != 0);

        // The expected pixel frame, converted from dialog units with the same base units.
        const afx::PixelRect px = afx::DialogRectToPixels(want.x, want.y, want.cx, want.cy, units);
        EXPECT_EQ(got.pixels.left, px.x);
        EXPECT_EQ(got.pixels.top, px.y);
        const bool isIcon = (want.typeMask == SS_TYPEMASK && want.type == SS_ICON);
        if (isIcon) {
            // An icon static takes the icon's size, whatever the template says.
            EXPECT_EQ(got.pixels.Width(), 32);
            EXPECT_EQ(got.pixels.Height(), 32);
            EXPECT_TRUE(got.hasImage);
            EXPECT_EQ(got.imageWidth, 32);
            EXPECT_EQ(got.imageHeight, 32);
        } else {
            EXPECT_EQ(got.pixels.Width(), px.width);
            if (got.className == "ComboBox") {
                // The closed box: its drop-down part is not part of the frame.
                EXPECT_GT(got.pixels.Height(), 0);
                EXPECT_LT(got.pixels.Height(), px.height);
            } else {
                EXPECT_EQ(got.pixels.Height(), px.height);
            }
        }
        // Both edits in these templates are read-only and start empty.
        if (got.className == "Edit") {
            EXPECT_TRUE(got.readOnly);
            EXPECT_EQ(got.text, "");
        }
    }
}

void ExpectDialogFrame(const Snapshot& snapshot, int cx, int cy)
{
    ASSERT_TRUE(snapshot.dialog.has_value());
    const afxtest::DialogInfo& dialog = *snapshot.dialog;
    // The base units are the Windows formula over the font actually used.
    ASSERT_GT(snapshot.fontExtent, 0);
    // Horizontal base unit as Windows computes it. For example, an extent of 364 gives 364/26 =
    // 14, then (14+1)/2 = 7 in integer arithmetic. The vertical unit is ascent plus descent.
    EXPECT_EQ(dialog.baseUnitX, (snapshot.fontExtent / 26 + 1) / 2);
    EXPECT_EQ(dialog.baseUnitY, snapshot.fontHeight);
    EXPECT_EQ(dialog.fontPointSize, 9);
    EXPECT_EQ(dialog.dialogUnits, CRect(0, 0, cx, cy));
    // One horizontal dialog unit is baseUnitX/4 pixels, and one vertical unit is baseUnitY/8,
    // rounded.
    EXPECT_EQ(dialog.clientWidth, afx::ScaleRounded(cx, dialog.baseUnitX, 4));
    EXPECT_EQ(dialog.clientHeight, afx::ScaleRounded(cy, dialog.baseUnitY, 8));
    EXPECT_TRUE(dialog.visible);
    EXPECT_TRUE(dialog.fixedSize);
    EXPECT_TRUE(dialog.hasCloseButton);
    EXPECT_FALSE(dialog.hasMinimizeButton);
    EXPECT_FALSE(dialog.hasMaximizeButton);
}

TEST(Layout, MainWindowTemplate103)
{
    TemplateDialog dialog(afxtest::kMainDialogId);
    const Snapshot snapshot = Take(dialog);
    ExpectDialogFrame(snapshot, 239, 161);
    EXPECT_EQ(snapshot.dialog->title, "");
    // The main window is a top-level app window with no owner.
    EXPECT_EQ(snapshot.dialog->exStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW);
    EXPECT_EQ(snapshot.dialog->owner, nullptr);
    ExpectControls(snapshot, afxtest::kMainDialogControls);

    // Focus on the first tab stop, Execute; it alone is Qt's default button.
    ASSERT_EQ(snapshot.controls.size(), afxtest::kMainDialogControls.size());
    for (const afxtest::ControlInfo& control : snapshot.controls) {
        // Only Execute is focused and Qt's default button, though 1004 is also BS_DEFPUSHBUTTON in
        // the template.
        EXPECT_EQ(control.focused, control.id == IDOK) << control.id;
        EXPECT_EQ(control.defaultButton, control.id == IDOK) << control.id;
    }
    // The WS_TABSTOP controls in template order; statics, the progress bar and the bitmap have no
    // tab stop.
    EXPECT_EQ(snapshot.tabOrder, (std::vector<int>{IDOK, IDCANCEL, 1000, 1001, 1003, 1004, 1006}));
}

TEST(Layout, AboutBoxTemplate100)
{
    TemplateDialog dialog(afxtest::kAboutDialogId);
    const Snapshot snapshot = Take(dialog);
    ExpectDialogFrame(snapshot, 235, 60);
    EXPECT_EQ(snapshot.dialog->title, "About Lumora Updater");
    ExpectControls(snapshot, afxtest::kAboutDialogControls);
    ASSERT_EQ(snapshot.controls.size(), 4u);
    EXPECT_FALSE(snapshot.controls[1].text.empty()); // the maker's notice
    // Index 2 is OK in kAboutDialogControls.
    EXPECT_TRUE(snapshot.controls[2].focused);       // OK, the first tab stop
    EXPECT_EQ(snapshot.tabOrder, (std::vector<int>{IDOK, 1003}));
}

// A classic template: its 16-bit ids, no weight in its font, the same layout rules.
TEST(Layout, ClassicTemplateBuildsTheSameWay)
{
    // The classic layout (extended is false) with a font. WS_MINIMIZEBOX must show as a minimize
    // button.
    afxtest::DialogShape shape;
    shape.extended = false;
    shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_MINIMIZEBOX;
    shape.cx = 120;
    shape.cy = 40;
    shape.title = u"Classic";
    shape.font = true;
    afxtest::ItemShape ok;
    ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = 60;
    ok.y = 20;
    ok.cx = 50;
    ok.cy = 14;
    ok.id = IDOK;
    ok.title = u"&OK";
    afxtest::ItemShape label;
    label.style = WS_CHILD | WS_VISIBLE | SS_RIGHT | WS_DISABLED;
    // 0x82 is the Static class atom of a dialog template; 0x81 below is Edit.
    label.classOrdinal = 0x82;
    label.x = 4;
    label.y = 4;
    label.cx = 100;
    label.cy = 8;
    // A 16-bit id field holding 0xFFFF reads back as 65535, not as kIdStatic (-1).
    label.id = 0xFFFF;
    label.title = u"Right";
    afxtest::ItemShape hidden;
    // Without WS_VISIBLE the edit stays hidden; without WS_TABSTOP it is left out of the tab
    // order, leaving only OK.
    hidden.style = WS_CHILD | ES_READONLY;
    hidden.classOrdinal = 0x81;
    hidden.id = 300;
    shape.items = {ok, label, hidden};
    const std::vector<std::uint8_t> bytes = afxtest::BuildTemplate(shape);

    TemplateDialog dialog;
    // Builds from the bytes in memory instead of a resource id.
    ASSERT_TRUE(dialog.InitModalIndirect(bytes));
    const Snapshot snapshot = Take(dialog);
    ASSERT_TRUE(snapshot.dialog.has_value());
    EXPECT_EQ(snapshot.dialog->title, "Classic");
    EXPECT_TRUE(snapshot.dialog->hasMinimizeButton);
    ASSERT_EQ(snapshot.controls.size(), 3u);
    const afx::DialogBaseUnits units{snapshot.dialog->baseUnitX, snapshot.dialog->baseUnitY};
    EXPECT_EQ(snapshot.controls[0].id, IDOK);
    EXPECT_EQ(snapshot.controls[0].text, "&OK");
    EXPECT_TRUE(snapshot.controls[0].defaultButton);
    // 60 dialog units, scaled by the reported horizontal base unit over 4.
    EXPECT_EQ(snapshot.controls[0].pixels.left, afx::ScaleRounded(60, units.x, 4));
    EXPECT_EQ(snapshot.controls[1].id, 65535); // IDC_STATIC of a classic template
    EXPECT_FALSE(snapshot.controls[1].enabled);
    EXPECT_EQ(snapshot.controls[2].className, "Edit");
    EXPECT_FALSE(snapshot.controls[2].visible);
    EXPECT_EQ(snapshot.tabOrder, std::vector<int>{IDOK});
}

} // namespace
