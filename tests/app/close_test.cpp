// Closing the window while an update runs: whatever closes it and wherever the
// worker is (waiting for an answer, inside a send, inside a window operation),
// the window ends without a hang, a crash or an error box, and nothing the
// worker uses goes away before it has ended.
#include "res/resource.h"
#include "tests/app/sim_bridge.h"
#include "tests/app/window_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr char UNIT_OUT[] = "Lumora";
constexpr char UNIT_IN[] = "USB Audio Device";

struct CloseCase {
    const char* name;
    std::function<void(CWnd&)> close;
};

void PrintTo(const CloseCase& row, std::ostream* os)
{
    *os << row.name;
}

class CloseWhileWaiting : public WindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWhileWaiting, EndsTheWorkerSilently)
{
    m_fake.AddOutput(UNIT_OUT);
    m_fake.AddInput(UNIT_IN);
    // Answers the Identity Request, then nothing: the worker waits on the mode query.
    sim::UnitConfig config;
    config.silentAfter = 1;
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, config);
    CWindowUnderTest window;
    CModalWatch boxes;
    bool waiting = false;
    afxtest::OnNextModal([&] {
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        waiting = WaitFor([&] { return ControlText(window, IDC_STATUS) == "Erasing Flash memory."; });
        boxes.Arm();
        GetParam().close(window);
    });
    theApp.m_pMainWnd = &window;
    const INT_PTR result = window.DoModal();
    theApp.m_pMainWnd = nullptr;

    EXPECT_TRUE(waiting);
    EXPECT_EQ(result, IDCANCEL);
    // OnDestroy waited for the worker.
    EXPECT_FALSE(window.Session().WorkerRunning());
    EXPECT_EQ(window.Session().State().m_replyStatus.load(), REPLY_ABORTED);
    EXPECT_FALSE(boxes.Finish()) << "an error box came up while closing";
    // Nothing went out after the mode query.
    EXPECT_TRUE(WaitFor([&] { return unit.Record().sequence.size() >= 2; }));
    EXPECT_EQ(unit.Record().sequence.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseWhileWaiting,
    testing::Values(CloseCase{"Exit", [](CWnd& w) { EXPECT_TRUE(afxtest::ClickButton(w, IDCANCEL)); }},
                    CloseCase{"Escape", [](CWnd& w) { afxtest::PressKey(w, afxtest::Key::Escape); }},
                    CloseCase{"CloseBox", [](CWnd& w) { afxtest::CloseWindow(w); }},
                    CloseCase{"SystemMenuClose", [](CWnd& w) { afxtest::ChooseSystemMenuItem(w, SC_CLOSE); }}),
    [](const testing::TestParamInfo<CloseCase>& row) { return std::string(row.param.name); });

// The output device holds its writes: the worker sits inside the send of the
// Identity Request when the window closes. Closing the port ends the send,
// which then fails; the worker must not answer that with an error box.
TEST_F(WindowTest, CloseWhileTheWorkerIsInsideASend)
{
    m_fake.AddOutput(UNIT_OUT);
    m_fake.AddInput(UNIT_IN);
    m_fake.HoldWrites(UNIT_OUT, true);
    CWindowUnderTest window;
    CModalWatch boxes;
    bool sending = false;
    const INT_PTR result = RunWindow(window, [&] {
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // The worker's first window operation needs this thread: serve it while waiting.
        sending = WaitFor([&] { return m_fake.WaitForWritesStarted(UNIT_OUT, 1, 0ms); });
        boxes.Arm();
        EXPECT_TRUE(afxtest::ClickButton(window, IDCANCEL));
    });
    EXPECT_TRUE(sending);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(window.Session().WorkerRunning());
    EXPECT_FALSE(boxes.Finish()) << "an error box came up while closing";
    EXPECT_TRUE(m_fake.Written(UNIT_OUT).empty());
}

// The worker is inside a window operation, which only the window's thread can
// carry out, at the moment that thread starts closing: the close must keep
// serving it while it waits, or the two wait for each other for ever.
class CWindowCaughtInShowStep : public CWindowUnderTest {
public:
    std::atomic<bool> m_inShowStep{false};
    std::atomic<bool> m_showStepReturned{false};

    void ShowStep(const char* text) override
    {
        m_inShowStep = true;
        CWindowUnderTest::ShowStep(text);
        m_showStepReturned = true;
    }
};

TEST_F(WindowTest, CloseWhileTheWorkerIsInsideAWindowOperation)
{
    m_fake.AddOutput(UNIT_OUT);
    m_fake.AddInput(UNIT_IN);
    CWindowCaughtInShowStep window;
    CModalWatch boxes;
    bool caught = false;
    bool returnedEarly = true;
    const INT_PTR result = RunWindow(window, [&] {
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // Not serving the GUI here: the worker's first operation ("0/9") waits for this thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (!window.m_inShowStep && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        caught = window.m_inShowStep;
        std::this_thread::sleep_for(20ms); // well inside the call by now
        returnedEarly = window.m_showStepReturned;
        boxes.Arm();
        EXPECT_TRUE(afxtest::ClickButton(window, IDCANCEL));
    });
    EXPECT_TRUE(caught);
    EXPECT_FALSE(returnedEarly);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(window.m_showStepReturned);
    EXPECT_FALSE(window.Session().WorkerRunning());
    EXPECT_FALSE(boxes.Finish()) << "an error box came up while closing";
}

// An error box of the worker keeps the window from closing; once OK is pressed
// and the window closed, the worker's thread is gone before the window object.
TEST_F(WindowTest, CloseRightAfterAnErrorBox)
{
    m_fake.AddOutput(UNIT_OUT);
    m_fake.AddInput(UNIT_IN);
    sim::UnitConfig config;
    config.updateMode = false;
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, config);
    CWindowUnderTest window;
    bool blockedWhileUp = false;
    bool boxSeen = false;
    const INT_PTR result = RunWindow(window, [&] {
        afxtest::OnNextModal([&] {
            boxSeen = afxtest::FindMessageBox().has_value();
            blockedWhileUp = afxtest::Dialog(window)->blocked;
            afxtest::CloseMessageBox(IDOK);
            // Closed at once, while the worker still returns the window to idle.
            window.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        WaitFor([&] { return boxSeen; });
    });
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(blockedWhileUp);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(window.Session().WorkerRunning());
}

} // namespace
} // namespace dravo::test
