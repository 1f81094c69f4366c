// The Win32 backend with real dialogs from the exe's own templates: control
// wrappers, message-map dispatch, the system menu, the dialog's defaults and
// a worker thread served while the window thread pumps.
#include "platform/framework/afx.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A dialog built from the main window's template that binds five controls through DDX and counts
// what its message map receives. onInit lets each test run its checks inside the modal loop, while
// the controls exist.
class ProbeDialog : public CDialog {
public:
    ProbeDialog()
        : CDialog(IDD_DRAVOUPDATOR_DIALOG)
    {
    }

    std::function<void(ProbeDialog&)> onInit;
    CComboBox m_midiIn;
    CComboBox m_midiOut;
    CProgressCtrl m_progress;
    CEdit m_status;
    CButton m_rescan;
    // These counters outlive the window, so tests read them after DoModal has returned.
    int rescans = 0;
    int destroyed = 0;
    std::vector<UINT> aboutCommands;

    BOOL OnInitDialog() override
    {
        // The base runs first: the binding test below expects GetDlgItem to return the bound
        // wrappers when onInit runs.
        CDialog::OnInitDialog();
        if (onInit)
            onInit(*this);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_MIDI_IN, m_midiIn);
        DDX_Control(pDX, IDC_MIDI_OUT, m_midiOut);
        DDX_Control(pDX, IDC_PROGRESS, m_progress);
        DDX_Control(pDX, IDC_STATUS, m_status);
        DDX_Control(pDX, IDC_RESCAN_DEVICE, m_rescan);
    }

    afx_msg void OnRescan() { ++rescans; }
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam)
    {
        // The system uses the low four bits of a WM_SYSCOMMAND id, so they are masked off before
        // comparing; the About entry is recorded and not passed on.
        if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
            aboutCommands.push_back(nID);
            return;
        }
        CDialog::OnSysCommand(nID, lParam);
    }
    afx_msg void OnDestroy()
    {
        ++destroyed;
        CDialog::OnDestroy();
    }

    DECLARE_MESSAGE_MAP()
};

// IDCANCEL has no entry here, so a cancel falls through to the dialog's default handling, which
// ends it.
BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
    ON_BN_CLICKED(IDC_RESCAN_DEVICE, &ProbeDialog::OnRescan)
    ON_WM_SYSCOMMAND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(Win32Dialog, ControlsAnswerThroughTheirWrappersAndLetGoWhenTheDialogEnds)
{
    ProbeDialog dialog;
    dialog.onInit = [](ProbeDialog& dlg) {
        EXPECT_EQ(dlg.m_midiIn.AddString("Lumora MIDI 1"), 0);
        EXPECT_EQ(dlg.m_midiIn.AddString("Lumora MIDI 2"), 1);
        EXPECT_EQ(dlg.m_midiIn.GetCount(), 2);
        CString text;
        // 13 is the length of "Lumora MIDI 2", not counting the terminator.
        EXPECT_EQ(dlg.m_midiIn.GetLBText(1, text), 13);
        EXPECT_EQ(text, "Lumora MIDI 2");
        EXPECT_EQ(dlg.m_midiIn.GetLBText(7, text), CB_ERR);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_EQ(dlg.m_midiIn.SetCurSel(1), 1);
        EXPECT_EQ(dlg.m_midiIn.GetCurSel(), 1);
        // A selection out of range fails and also leaves nothing selected, which is why GetCurSel
        // then gives CB_ERR.
        EXPECT_EQ(dlg.m_midiIn.SetCurSel(5), CB_ERR);
        EXPECT_EQ(dlg.m_midiIn.GetCurSel(), CB_ERR);
        dlg.m_midiIn.ResetContent();
        EXPECT_EQ(dlg.m_midiIn.GetCount(), 0);

        dlg.m_progress.SetRange32(0, 4700);
        int low = -1;
        int high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 4700);
        EXPECT_EQ(dlg.m_progress.SetPos(100), 0);
        // SetPos returns the previous position; 99999 is clamped to the top of the range, so
        // GetPos reads 4700.
        EXPECT_EQ(dlg.m_progress.SetPos(99999), 100);
        EXPECT_EQ(dlg.m_progress.GetPos(), 4700);

        dlg.m_status.SetWindowText("Erasing flash");
        CString status;
        dlg.m_status.GetWindowText(status);
        EXPECT_EQ(status, "Erasing flash");
        char small[4] = {'x', 'x', 'x', 'x'};
        // A buffer of 4 holds three characters and the terminator, so "Era" with a length of 3.
        EXPECT_EQ(dlg.m_status.GetWindowText(small, 4), 3);
        EXPECT_STREQ(small, "Era");
        EXPECT_EQ(dlg.m_status.GetWindowTextLength(), 13);

        // EnableWindow returns whether the button was disabled before: FALSE on the first call,
        // nonzero when enabling it again.
        EXPECT_EQ(dlg.m_rescan.EnableWindow(FALSE), FALSE);
        EXPECT_FALSE(dlg.m_rescan.IsWindowEnabled());
        EXPECT_NE(dlg.m_rescan.EnableWindow(TRUE), FALSE);

        HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
        EXPECT_NE(icon, nullptr);
        dlg.SetIcon(icon, TRUE);
        EXPECT_EQ(dlg.GetIcon(TRUE), icon);
        // 77 becomes DoModal's return value.
        dlg.EndDialog(77);
    };
    EXPECT_EQ(dialog.DoModal(), 77);
    EXPECT_EQ(dialog.destroyed, 1);
    // Once the window is gone the wrappers answer as empty, and an id that no wrapper holds gives
    // nullptr.
    EXPECT_EQ(dialog.m_midiIn.GetCount(), 0);
    EXPECT_EQ(dialog.m_midiIn.GetCurSel(), CB_ERR);
    EXPECT_EQ(dialog.m_status.GetWindowTextLength(), 0);
    EXPECT_EQ(dialog.GetDlgItem(IDC_STEP), nullptr);
    // The same object runs again with fresh bindings.
    dialog.onInit = [](ProbeDialog& dlg) {
        EXPECT_EQ(dlg.m_midiOut.AddString("again"), 0);
        dlg.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.destroyed, 2);
}

TEST(Win32Dialog, MessagesGoThroughTheMessageMapThenTheDialogDefaults)
{
    ProbeDialog dialog;
    UINT itemsBefore = 0;
    UINT itemsAfter = 0;
    dialog.onInit = [&](ProbeDialog& dlg) {
        // Only BN_CLICKED reaches OnRescan; the same id with notification code 5 does not, so
        // rescans ends at 1.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESCAN_DEVICE, BN_CLICKED), 0);
        // Another notification of the same control is no click.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RESCAN_DEVICE, 5), 0);
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        itemsBefore = menu->GetMenuItemCount();
        EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, "About..."));
        // A string item with null text fails and adds nothing, so the count grows by exactly 2:
        // the separator and the About entry.
        EXPECT_FALSE(menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, nullptr));
        itemsAfter = menu->GetMenuItemCount();
        // Each GetSystemMenu call returns the same wrapper object.
        EXPECT_EQ(dlg.GetSystemMenu(FALSE), menu);
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        // Escape, the close box and Exit all arrive as IDCANCEL; nothing in
        // the probe's map takes it, so the dialog's default ends it.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.rescans, 1);
    EXPECT_EQ(itemsAfter, itemsBefore + 2);
    EXPECT_EQ(dialog.aboutCommands, std::vector<UINT>{IDM_ABOUTBOX});
    EXPECT_EQ(dialog.destroyed, 1);
}

TEST(Win32Dialog, ControlLookupAndBindingRules)
{
    ProbeDialog dialog;
    dialog.onInit = [](ProbeDialog& dlg) {
        EXPECT_EQ(dlg.GetDlgItem(IDC_MIDI_IN), &dlg.m_midiIn);
        CWnd* step = dlg.GetDlgItem(IDC_STEP);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(dlg.GetDlgItem(IDC_STEP), step);
        EXPECT_EQ(step->GetDlgCtrlID(), IDC_STEP);
        EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
        // A control belongs to one wrapper; binding the same one again is fine.
        CComboBox intruder;
        // The intruder cannot take a control already bound to m_midiIn, m_midiIn can bind it
        // again, and an id absent from the template fails.
        EXPECT_FALSE(intruder.SubclassDlgItem(IDC_MIDI_IN, &dlg));
        EXPECT_TRUE(dlg.m_midiIn.SubclassDlgItem(IDC_MIDI_IN, &dlg));
        EXPECT_FALSE(intruder.SubclassDlgItem(4242, &dlg));
        EXPECT_TRUE(dlg.UpdateData(FALSE));
        dlg.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(Win32Dialog, WindowThreadServesAWorkerWhilePumping)
{
    ProbeDialog dialog;
    std::atomic<bool> done{false};
    BOOL pumped = FALSE;
    BOOL workerPump = TRUE;
    BOOL endlessPump = TRUE;
    dialog.onInit = [&](ProbeDialog& dlg) {
        // The worker touches controls from off the window thread, so each call needs the window
        // thread to be pumping.
        std::thread worker([&] {
            // Each call waits until the window's thread has carried it out.
            dlg.m_status.SetWindowText("from the worker");
            dlg.m_progress.SetPos(42);
            dlg.m_midiOut.AddString("worker item");
            // A condition that never clears runs into the limit; the expectations after DoModal
            // require FALSE here.
            workerPump = AfxPumpWhile([] { return true; }, 10);
            done = true;
        });
        // Pumps for up to 10 s, so the worker's calls are carried out on this thread.
        pumped = AfxPumpWhile([&] { return !done.load(); }, 10000);
        // Should the pump fail, serve the worker with a bare loop for a bounded
        // time so that the failure is reported instead of a hang.
        for (int i = 0; i < 1000 && !done.load(); ++i) {
            MSG msg{};
            // PeekMessage dispatches messages sent from other threads, which is what lets the
            // worker's waiting calls finish.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(10);
        }
        // A std::thread that is still joinable when destroyed calls std::terminate, so an
        // unfinished worker is detached instead.
        if (done.load())
            worker.join();
        else
            worker.detach();
        // Always true with a 30 ms limit, so the pump must give up and return FALSE.
        endlessPump = AfxPumpWhile([] { return true; }, 30);
        CString status;
        dlg.m_status.GetWindowText(status);
        EXPECT_EQ(status, "from the worker");
        EXPECT_EQ(dlg.m_progress.GetPos(), 42);
        EXPECT_EQ(dlg.m_midiOut.GetCount(), 1);
        dlg.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(pumped);
    EXPECT_FALSE(workerPump);
    EXPECT_FALSE(endlessPump);
}

TEST(Win32Dialog, MissingTemplateFailsWithoutAWindow)
{
    // 9999 is not a template id in the resources: DoModal gives -1 and no window is created.
    CDialog missing(9999);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.GetDlgItem(IDOK), nullptr);
}

// The tests run inside InitInstance, on the thread the framework runs on.
class TestApp : public CWinApp {
public:
    TestApp()
        : CWinApp("framework_gui_tests")
    {
    }
    BOOL InitInstance() override
    {
        // Registers the common control classes, which the template's progress bar needs, before
        // any dialog is made.
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&init);
        // Runs every test inside InitInstance; returning FALSE ends the app without a message
        // loop.
        m_result = RUN_ALL_TESTS();
        return FALSE;
    }
    int ExitInstance() override { return m_result; }

private:
    // Starts at 1, so an exit that runs no tests reports failure.
    int m_result = 1;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // AfxWinMain drives this object, and the tests reach it through AfxGetApp, so it must live
    // until AfxWinMain returns.
    TestApp app;
    return AfxWinMain(argc, argv);
}
