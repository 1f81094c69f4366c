// What the window tests share: the application object, in-memory MIDI devices,
// a quick worker, the window with its members in reach, and running it with
// actions inside its modal loop. Every wait is bounded.
#pragma once

#include "app/main/dravo_updator_app.h"
#include "app/main/dravo_updator_dlg.h"
#include "tests/support/framework/afx_test.h"
#include "tests/support/winmm_fake/fake_backend.h"
#include "update/resource_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

extern CDravoUpdatorApp theApp;

namespace dravo::test {

// Far beyond what anything here takes; only keeps a broken build from hanging.
inline constexpr DWORD WAIT_MS = 30000;

// The two largest images are cut to this many bytes by QuickImage, so an update
// through the 50 ms timer takes seconds rather than a minute.
inline constexpr std::uint32_t QUICK_IMAGE_BYTES = 9000;
FirmwareImage QuickImage(int id);

// The update on the worker's thread with real waits for the unit's answers
// (the window's timer delivers them), no pauses, time-outs held to a few
// seconds, and QuickImage's images.
void QuickUpdate(CPortSession& session);

// The main window with its controls in reach of the tests.
class CWindowUnderTest : public CDravoUpdatorDlg {
public:
    explicit CWindowUnderTest(CPortSession::WorkerBody body = &QuickUpdate)
        : CDravoUpdatorDlg(nullptr, body)
    {
    }

    CComboBox& InList() { return m_midiInList; }
    CComboBox& OutList() { return m_midiOutList; }
    CProgressCtrl& Progress() { return m_progress; }
    HICON Icon() const { return m_hIcon; }
};

// Runs `window` modally as the application's main window with `inside` in its
// loop, and ends it afterwards (IDCANCEL) if `inside` did not.
INT_PTR RunWindow(CDialog& window, const std::function<void()>& inside);

// Runs the GUI until `done`, for at most WAIT_MS.
bool WaitFor(const std::function<bool()>& done);

struct IdleState {
    bool midiIn;
    bool midiOut;
    bool execute;
    bool rescan;
    bool exit;
    friend bool operator==(const IdleState&, const IdleState&) = default;
};
inline constexpr IdleState ALL_ENABLED{true, true, true, true, true};
inline constexpr IdleState BUSY{false, false, false, false, true};
inline constexpr IdleState COMPLETED{true, true, false, true, true};
IdleState ControlsEnabled(const CWnd& window);
void PrintTo(const IdleState& state, std::ostream* os);

std::string ControlText(const CWnd& window, int id);

// A box's text up to its first line break: the string-table text of the error.
std::string FirstLine(const std::string& text);

// Whether a message box or a dialog opened in a stretch of a test: armed
// before it, the watch takes the next modal loop and ends it; Finish() gives it
// a loop of its own when none came.
class CModalWatch {
public:
    void Arm();
    // True when a box or a dialog was opened (and ended by the watch).
    bool Finish();

private:
    bool m_ran = false;
    bool m_saw = false;
    CDialog* m_drain = nullptr;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    winmm::FakeBackend m_fake;
    // The state folder of the test's updates (XDG_STATE_HOME), removed afterwards.
    std::string m_stateHome;
};

} // namespace dravo::test
