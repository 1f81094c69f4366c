/*
 * Builds the harness the window tests share: a fake clock and cut-down images that make the worker
 * quick, a way to run a dialog modally with test actions inside its loop, bounded waits, readers
 * of control state and text, a watch for modal windows, and a fixture that swaps in the in-memory
 * MIDI backend and a private state folder. QuickUpdate runs RunUpdate with CQuickTime and
 * QuickImage. RunWindow and CModalWatch both hook the next modal loop through
 * afxtest::OnNextModal, so a watch armed inside RunWindow's callback takes the loop opened after
 * it. TearDown undoes every global that SetUp and the tests set.
 */
#include "tests/app/window_fixture.h"

#include "app/main/about_dlg.h"
#include "tests/app/active_dialog.h"
#include "platform/winmm/calls/backend_select.h"
#include "timing/time_source.h"
#include "res/resource.h"
#include "update/update_worker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace dravo::test {
namespace {

class CQuickTime final : public ITimeSource {
public:
    // Real waits for answers, cut short; the clock jumps by what a wait was
    // given, so a time-out or a pause ends after at most the cap.
    bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) override
    {
        // The real wait is capped at 5000 ms, but on time-out the clock advances by the full
        // request: a 30000 ms time-out costs at most 5 s of wall time, yet NowMs reads 30000 ms
        // later.
        if (event.WaitFor(std::min<std::uint32_t>(milliseconds, TIME_OUT_CAP_MS)))
            return true;
        m_now += milliseconds;
        return false;
    }
    // A pause costs no wall time at all; only the clock moves.
    void Pause(std::uint32_t milliseconds) override { m_now += milliseconds; }
    std::uint64_t NowMs() override { return m_now; }

private:
    static constexpr std::uint32_t TIME_OUT_CAP_MS = 5000;
    std::atomic<std::uint64_t> m_now{0};
};

} // namespace

FirmwareImage QuickImage(int id)
{
    FirmwareImage image = FindFirmwareImage(id);
    // Only these two ids are cut, and only when larger: a 20000-byte image becomes 9000 bytes,
    // while a 7000-byte one stays whole.
    if ((id == IDR_BIN_129 || id == IDR_BIN_136) && image.size > QUICK_IMAGE_BYTES)
        image.size = QUICK_IMAGE_BYTES;
    return image;
}

void QuickUpdate(CPortSession& session)
{
    // Static, so every QuickUpdate in the process shares one clock that keeps growing across
    // tests.
    static CQuickTime time;
    ResourceAccess resources;
    resources.findImage = &QuickImage;
    RunUpdate(session.Window(), time, resources);
}

INT_PTR RunWindow(CDialog& window, const std::function<void()>& inside)
{
    theApp.m_pMainWnd = &window;
    // Registered before DoModal, which blocks until the window ends; the window is ended with
    // IDCANCEL only if it is still attached, so `inside` may close it itself.
    afxtest::OnNextModal([&] {
        inside();
        if (afxtest::IsAttached(window))
            window.EndDialog(IDCANCEL);
    });
    const INT_PTR result = window.DoModal();
    // Cleared so a later test never finds a window that has already ended as the main window.
    theApp.m_pMainWnd = nullptr;
    return result;
}

bool WaitFor(const std::function<bool()>& done)
{
    return afxtest::WaitUntil(done, WAIT_MS);
}

IdleState ControlsEnabled(const CWnd& window)
{
    auto enabled = [&](int id) {
        const auto control = afxtest::FindControl(window, id);
        // A control that cannot be found counts as disabled.
        return control.has_value() && control->enabled;
    };
    return {enabled(IDC_MIDI_IN), enabled(IDC_MIDI_OUT), enabled(IDOK), enabled(IDC_RESCAN_DEVICE), enabled(IDCANCEL)};
}

void PrintTo(const IdleState& state, std::ostream* os)
{
    *os << "{in " << state.midiIn << ", out " << state.midiOut << ", execute " << state.execute << ", rescan "
        << state.rescan << ", exit " << state.exit << "}";
}

std::string ControlText(const CWnd& window, int id)
{
    const auto control = afxtest::FindControl(window, id);
    return control ? control->text : std::string("<no control>");
}

std::string FirstLine(const std::string& text)
{
    // With no line break, find gives npos and the whole text comes back.
    return text.substr(0, text.find('\n'));
}

void CModalWatch::Arm()
{
    // Takes whatever modal loop opens next: a message box is closed with IDOK and any other active
    // dialog is ended with IDCANCEL. Both count as seen, except the drain dialog that Finish opens
    // itself.
    afxtest::OnNextModal([this] {
        m_ran = true;
        if (afxtest::FindMessageBox()) {
            m_saw = true;
            afxtest::CloseMessageBox(IDOK);
            return;
        }
        CDialog* active = ActiveModalDialog();
        if (active != nullptr && active != m_drain)
            m_saw = true;
        if (active != nullptr)
            active->EndDialog(IDCANCEL);
    });
}

bool CModalWatch::Finish()
{
    if (!m_ran) {
        // Nothing opened: the watch still waits for a modal loop, so give it one.
        CAboutDlg drain;
        m_drain = &drain;
        drain.DoModal();
        m_drain = nullptr;
    }
    return m_saw;
}

void WindowTest::SetUp()
{
    winmm::UseBackends({&m_fake});
    theApp.m_nInstance = 1;
    // Every update keeps a record: never in the user's own state folder.
    std::string folder = (std::filesystem::temp_directory_path() / "window-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, so each test gets a folder of its
    // own.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_stateHome = folder;
    setenv("XDG_STATE_HOME", m_stateHome.c_str(), 1);
}

void WindowTest::TearDown()
{
    winmm::ResetBackends();
    theApp.m_pMainWnd = nullptr;
    theApp.m_nInstance = 1;
    theApp.m_arguments.clear();
    unsetenv("XDG_STATE_HOME");
    std::error_code ignored;
    // Errors are ignored so cleanup never throws; the empty check skips removal when SetUp stopped
    // before a folder was made.
    if (!m_stateHome.empty())
        std::filesystem::remove_all(m_stateHome, ignored);
}

} // namespace dravo::test
