// The main window as it opens: its controls with their texts, ids and frames,
// the title, icon, system-menu item, progress range and focus; and the window
// operations, called from the worker's thread, landing on their controls.
#include "app/product/build_notes.h"
#include "app/product/product_names.h"
#include "res/resource.h"
#include "tests/app/window_fixture.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

// One expected control of the main window, compared field by field with what afxtest::Controls
// reports; the rectangle's right and bottom are position plus size, so Execute at 119,138 with 50
// by 16 units is {119, 138, 169, 154}.
struct ControlRow {
    int id; // -1: a static without an id
    const char* className;
    const char* text;
    CRect dialogUnits; // x, y, x + cx, y + cy
    bool tabStop;
    bool readOnly;
};

// Template order, which is also the tab order.
const std::array<ControlRow, 11> MAIN_WINDOW_CONTROLS{{
    {IDOK, "Button", "Execute", {119, 138, 169, 154}, true, false},
    {IDCANCEL, "Button", "Exit", {182, 138, 232, 154}, true, false},
    {-1, "Static", "MIDI IN", {7, 7, 232, 15}, false, false},
    {-1, "Static", "MIDI OUT", {7, 37, 232, 45}, false, false},
    {IDC_MIDI_IN, "ComboBox", "", {7, 15, 232, 130}, true, false},
    {IDC_MIDI_OUT, "ComboBox", "", {7, 45, 232, 160}, true, false},
    {IDC_PROGRESS, "msctls_progress32", "", {7, 107, 232, 121}, false, false},
    {IDC_STATUS, "Edit", "", {12, 91, 232, 103}, true, true},
    {IDC_RESCAN_DEVICE, "Button", "Rescan Device", {145, 65, 232, 81}, true, false},
    {IDC_PICTURE, "Static", "", {7, 134, 27, 154}, false, false},
    {IDC_STEP, "Edit", "", {12, 78, 41, 90}, true, true},
}};

// Controls and dialog facts are read inside the callback while the window is up and checked only
// after RunWindow returns; controls are matched to the table by index, so the fixed indices used
// below depend on the table's order.
TEST_F(WindowTest, OpensWithTheControlsOfItsTemplate)
{
    CWindowUnderTest window;
    std::vector<afxtest::ControlInfo> controls;
    std::optional<afxtest::DialogInfo> info;
    RunWindow(window, [&] {
        controls = afxtest::Controls(window);
        info = afxtest::Dialog(window);
    });

    // An assertion, not an expectation: with a different count the loop and the fixed indices
    // below could read past the end of controls.
    ASSERT_EQ(controls.size(), MAIN_WINDOW_CONTROLS.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlRow& want = MAIN_WINDOW_CONTROLS[i];
        const afxtest::ControlInfo& got = controls[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(i) + " " + want.text);
        if (want.id != -1) {
            EXPECT_EQ(got.id, want.id);
        } else {
            // A static without an id may read back as -1 or as 0xFFFF, which is -1 kept in 16
            // bits.
            EXPECT_TRUE(got.id == -1 || got.id == 0xFFFF) << got.id;
        }
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.dialogUnits, want.dialogUnits);
        EXPECT_EQ(got.tabStop, want.tabStop);
        EXPECT_EQ(got.readOnly, want.readOnly);
        EXPECT_TRUE(got.visible);
        EXPECT_TRUE(got.enabled);
    }
    // The picture frame never shows an image.
    EXPECT_FALSE(controls[9].hasImage);
    // Both buttons carry the default-button style; the lists are not sorted.
    EXPECT_EQ(controls[0].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Index 8 is Rescan Device, and indices 4 and 5 are the MIDI IN and MIDI OUT lists.
    EXPECT_EQ(controls[8].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(controls[4].style & CBS_SORT, 0u);
    EXPECT_EQ(controls[5].style & CBS_SORT, 0u);

    ASSERT_TRUE(info.has_value());
    // The whole window is 239 by 161 dialog units, so every control rectangle in the table fits
    // inside it.
    EXPECT_EQ(info->dialogUnits, CRect(0, 0, 239, 161));
    EXPECT_TRUE(info->fixedSize);
    EXPECT_TRUE(info->hasCloseButton);
    EXPECT_FALSE(info->hasMinimizeButton);
    EXPECT_FALSE(info->hasMaximizeButton);
    EXPECT_NE(info->exStyle & WS_EX_APPWINDOW, 0u);
    EXPECT_EQ(info->owner, nullptr);
}

TEST_F(WindowTest, InitialisationSetsTitleIconMenuRangeAndFocus)
{
    CWindowUnderTest window;
    std::optional<afxtest::DialogInfo> info;
    std::vector<afxtest::MenuItemInfo> menu;
    std::vector<afxtest::ControlInfo> controls;
    int low = -1;
    int high = -1;
    int position = -1;
    HICON big = nullptr;
    HICON small = nullptr;
    // Every value is read while the window is open; the sentinels of -1 and null make a callback
    // that never ran fail the checks below.
    IdleState enabled{};
    RunWindow(window, [&] {
        enabled = ControlsEnabled(window);
        info = afxtest::Dialog(window);
        menu = afxtest::SystemMenu(window);
        controls = afxtest::Controls(window);
        window.Progress().GetRange(low, high);
        position = window.Progress().GetPos();
        big = window.GetIcon(TRUE);
        small = window.GetIcon(FALSE);
    });

    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater"));
    EXPECT_TRUE(info->hasIcon);
    EXPECT_NE(window.Icon(), nullptr);
    // The icon is expected to be the very handle the application returns for IDR_MAINFRAME, and it
    // serves as both the big and the small icon.
    EXPECT_EQ(window.Icon(), theApp.LoadIcon(IDR_MAINFRAME));
    EXPECT_EQ(big, window.Icon());
    EXPECT_EQ(small, window.Icon());

    // The system menu's stand-in ends with a separator and the About item, on F1.
    ASSERT_GE(menu.size(), 2u);
    // The About item must come last, right after a separator, not merely somewhere in the menu.
    EXPECT_TRUE(menu[menu.size() - 2].separator);
    const afxtest::MenuItemInfo& about = menu.back();
    EXPECT_EQ(about.id, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_EQ(about.text, "About Lumora Updater(&A)...");
    EXPECT_EQ(about.shortcut, "F1");
    EXPECT_TRUE(about.enabled);

    // The bar starts at 0 to 100 at position 0; the worker test below widens this range at run
    // time.
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(position, 0);

    // Status line and step counter start empty; the focus is on Execute.
    ASSERT_EQ(controls.size(), MAIN_WINDOW_CONTROLS.size());
    // Indices 7 and 10 are IDC_STATUS and IDC_STEP, and 0 is Execute, by the table's order.
    EXPECT_EQ(controls[7].text, "");
    EXPECT_EQ(controls[10].text, "");
    EXPECT_TRUE(controls[0].focused);
    EXPECT_EQ(enabled, ALL_ENABLED);
}

TEST_F(WindowTest, TitleCarriesTheInstanceNumberFromTwoOn)
{
    const std::vector<std::pair<int, std::string>> cases{
        {1, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater")},
        {2, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater (2)")},
        {4, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater (4)")},
        {20, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater (20)")},
    };
    for (const auto& [instance, title] : cases) {
        SCOPED_TRACE(instance);
        // The number is set before the window opens, and each pass builds a new window; number 1
        // shows no suffix, and from 2 on " (n)" is added before WithImagesNote wraps the title.
        theApp.m_nInstance = instance;
        CWindowUnderTest window;
        std::string shown;
        RunWindow(window, [&] { shown = afxtest::Dialog(window)->title; });
        EXPECT_EQ(shown, title);
    }
}

TEST_F(WindowTest, EnterNeverClosesTheWindowButEscapeAndExitDo)
{
    // Enter runs Execute (here: no device, so its error box), and the window stays.
    {
        CWindowUnderTest window;
        bool openAfterEnter = false;
        std::optional<afxtest::MessageBoxInfo> box;
        RunWindow(window, [&] {
            // The handler is registered before the key is pressed, because the error box is modal
            // and PressKey does not return until it is closed.
            afxtest::OnNextModal([&] {
                box = afxtest::FindMessageBox();
                afxtest::CloseMessageBox(IDOK);
            });
            afxtest::PressKey(window, afxtest::Key::Enter);
            // IsAttached is tested first, so Dialog is only asked about a window that still
            // exists.
            openAfterEnter = afxtest::IsAttached(window) && afxtest::Dialog(window)->visible;
        });
        EXPECT_TRUE(openAfterEnter);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(FirstLine(box->text), "Can't open MIDI Out device.");
    }
    const std::vector<std::pair<const char*, std::function<void(CWnd&)>>> closers{
        {"Escape", [](CWnd& w) { afxtest::PressKey(w, afxtest::Key::Escape); }},
        {"Exit", [](CWnd& w) { afxtest::ClickButton(w, IDCANCEL); }},
        {"close box", [](CWnd& w) { afxtest::CloseWindow(w); }},
        {"system menu Close", [](CWnd& w) { afxtest::ChooseSystemMenuItem(w, SC_CLOSE); }},
    };
    // Every closer gets a fresh window, and each must end DoModal with IDCANCEL.
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.first);
        const std::function<void(CWnd&)>& closeIt = closer.second;
        CWindowUnderTest window;
        bool closedBy = false;
        afxtest::OnNextModal([&] {
            closeIt(window);
            closedBy = !afxtest::IsAttached(window) || !afxtest::Dialog(window)->visible;
        });
        // The window counts as the main window only for the length of DoModal, so no later test
        // finds a destroyed window there.
        theApp.m_pMainWnd = &window;
        EXPECT_EQ(window.DoModal(), IDCANCEL);
        theApp.m_pMainWnd = nullptr;
        EXPECT_TRUE(closedBy);
    }
}

TEST_F(WindowTest, DragIconIsTheApplicationIcon)
{
    CWindowUnderTest window;
    LRESULT dragIcon = 0;
    // WM_QUERYDRAGICON answers with an icon handle in the LRESULT, and 0 means none.
    RunWindow(window, [&] { dragIcon = window.SendMessage(WM_QUERYDRAGICON); });
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(reinterpret_cast<HICON>(dragIcon), theApp.LoadIcon(IDR_MAINFRAME));
}

// What the worker saw each control hold right after its call returned.
struct SeenByWorker {
    std::string step;
    std::string status;
    int low = 0;
    int high = 0;
    int position = 0;
    // Each flag starts at the opposite of its expected value, so a worker that never reaches a
    // step fails the check for it.
    bool executeAfterOff = true;
    bool executeAfterOn = false;
    bool busyAfterIdle = true;
    std::vector<bool> afterIdle;
};

// These are globals because OperateEveryControl is passed as a plain function pointer and cannot
// capture anything.
SeenByWorker g_seen;
CWindowUnderTest* g_window = nullptr;
// Atomic because the worker thread writes it while the window's thread polls it in WaitFor.
std::atomic<bool> g_workerDone{false};

// Runs on the worker's thread; after each window call it reads the control straight back, so a
// call that only queued its change would be caught.
void OperateEveryControl(CPortSession& session)
{
    IUpdateWindow& window = session.Window();
    CWindowUnderTest& w = *g_window;
    window.ShowStep("3/9");
    CString text;
    w.GetDlgItem(IDC_STEP)->GetWindowText(text);
    g_seen.step = text.str();

    window.ShowStatus("Data transmit  4096 / 143360 ");
    w.GetDlgItem(IDC_STATUS)->GetWindowText(text);
    g_seen.status = text.str();

    // Far beyond 65,535: the largest image's size.
    window.SetProgressRange(0, 3231744);
    // The position of 2,000,000 is also read back exactly, so both the range and the position must
    // be kept at their full width.
    window.SetProgress(2000000);
    w.Progress().GetRange(g_seen.low, g_seen.high);
    g_seen.position = w.Progress().GetPos();

    window.EnableExecute(false);
    g_seen.executeAfterOff = w.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;
    window.EnableExecute(true);
    g_seen.executeAfterOn = w.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE;

    // ReturnToIdle must clear the busy flag and enable the two lists, Execute and Rescan again.
    window.ReturnToIdle();
    g_seen.busyAfterIdle = window.State().m_busy.load();
    for (const int id : {IDC_MIDI_IN, IDC_MIDI_OUT, IDOK, IDC_RESCAN_DEVICE})
        g_seen.afterIdle.push_back(w.GetDlgItem(id)->IsWindowEnabled() != FALSE);
    // This is set last, so once the test sees it, every field of g_seen has been written.
    g_workerDone = true;
}

TEST_F(WindowTest, WindowOperationsFromTheWorkerTakeEffectBeforeTheyReturn)
{
    // With a matching output and input device, Execute starts the worker instead of showing the
    // no-device error box.
    m_fake.AddOutput("Lumora");
    m_fake.AddInput("Lumora");
    // The globals outlive each test, so they are reset here, and g_window is pointed at this
    // test's window before it opens.
    g_seen = {};
    g_workerDone = false;
    CWindowUnderTest window(&OperateEveryControl);
    g_window = &window;
    IdleState busy{};
    RunWindow(window, [&] {
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // The controls are read right after the click, so the busy state must already be in place
        // when ClickButton returns.
        busy = ControlsEnabled(window);
        ASSERT_TRUE(WaitFor([] { return g_workerDone.load(); }));
        // The test also waits for the worker thread to end, so the window is never closed while
        // the worker still uses it.
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
    });
    g_window = nullptr;

    EXPECT_EQ(busy, BUSY);
    EXPECT_EQ(g_seen.step, "3/9");
    EXPECT_EQ(g_seen.status, "Data transmit  4096 / 143360 ");
    EXPECT_EQ(g_seen.low, 0);
    EXPECT_EQ(g_seen.high, 3231744);
    EXPECT_EQ(g_seen.position, 2000000);
    EXPECT_FALSE(g_seen.executeAfterOff);
    EXPECT_TRUE(g_seen.executeAfterOn);
    EXPECT_FALSE(g_seen.busyAfterIdle);
    EXPECT_EQ(g_seen.afterIdle, (std::vector<bool>{true, true, true, true}));
}

} // namespace
} // namespace dravo::test
