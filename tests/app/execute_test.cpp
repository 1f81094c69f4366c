// Execute through the window against the simulated unit on in-memory MIDI
// devices: a whole update to "Version update completed.", the failures of an
// update with their error boxes, "In Progress." for a second Execute, ports
// that do not open, and a worker that cannot start.
#include "protocol/update_state.h"
#include "res/resource.h"
#include "tests/app/sim_bridge.h"
#include "tests/app/unit_configs.h"
#include "tests/app/window_fixture.h"
#include "tests/support/window_texts.h"
#include "update/flash_plan.h"
#include "update/stand_in_guard.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace dravo::test {
namespace {

// The output and the input of the unit need names of their own (see CSimBridge);
// both are names the window pre-selects.
constexpr char UNIT_OUT[] = "Lumora";
constexpr char UNIT_IN[] = "USB Audio Device";

// Fixture for Execute runs against a CSimBridge unit on the fake MIDI devices.
class ExecuteTest : public WindowTest {
protected:
    // A "Synth" output comes before the unit's output and a "Synth" input after the unit's input,
    // so the window has to pick the unit by name. That puts the output at index 1 and the input at
    // index 0, as the full-update test checks.
    void AddUnitPorts()
    {
        m_fake.AddOutput("Synth");
        m_fake.AddOutput(UNIT_OUT);
        m_fake.AddInput(UNIT_IN);
        m_fake.AddInput("Synth");
    }
};

// The unit holds every image where the plan puts it, and got one finish.
void ExpectUnitHoldsTheImages(const CSimBridge& unit)
{
    // Only the write steps of FLASH_PLAN are checked. For each one, the unit's flash at
    // plan.address, over the image's size, must equal QuickImage's bytes for that image id.
    for (const FlashStep& plan : FLASH_PLAN) {
        if (plan.operation != FLASH_WRITE)
            continue;
        SCOPED_TRACE(plan.imageId);
        const FirmwareImage image = QuickImage(static_cast<int>(plan.imageId));
        ASSERT_NE(image.data, nullptr);
        const std::vector<std::uint8_t> expected(image.data, image.data + image.size);
        EXPECT_TRUE(unit.Flash(plan.address, image.size) == expected);
    }
    const sim::SimRecord record = unit.Record();
    // Exactly one Finish and no malformed message, so a repeated finish or a bad frame fails every
    // test that uses this.
    EXPECT_EQ(record.Count(sim::MessageKind::Finish), 1u);
    EXPECT_EQ(record.Count(sim::MessageKind::Malformed), 0u);
}

// Filled by CatchBox's hook. box stays empty if no modal loop came up.
struct BoxSeen {
    std::optional<afxtest::MessageBoxInfo> box;
    IdleState controlsWhileUp{};
};

// Arms a hook for the next modal loop: it notes the box and the controls, then presses OK.
void CatchBox(CWnd& window, BoxSeen& seen)
{
    // The hook runs inside the message box's modal loop, so it sees the window's controls while
    // the box is up. Closing with OK lets the worker go on.
    afxtest::OnNextModal([&] {
        seen.box = afxtest::FindMessageBox();
        // Shows whether the window is still busy while the box is up, or has already returned to
        // idle.
        seen.controlsWhileUp = ControlsEnabled(window);
        afxtest::CloseMessageBox(IDOK);
    });
}

TEST_F(ExecuteTest, FullUpdateEndsCompletedWithExecuteOffUntilRescan)
{
    AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN);
    CWindowUnderTest window;

    // Both start at -2, which differs from every index and from the -1 that GetCurSel returns when
    // nothing is selected, so a lambda that never reached here cannot pass.
    int outSelected = -2;
    int inSelected = -2;
    IdleState whileBusy{};
    bool busyFlag = false;
    bool completed = false;
    IdleState afterUpdate{};
    std::string status;
    std::string step;
    int low = -1;
    int high = -1;
    int position = -1;
    // Starts true, so only a click that was refused can satisfy EXPECT_FALSE below.
    bool executeClickable = true;
    IdleState afterRescan{};
    int outAfterRescan = -2;
    CModalWatch boxes;
    RunWindow(window, [&] {
        outSelected = window.OutList().GetCurSel();
        inSelected = window.InList().GetCurSel();
        boxes.Arm();
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // Disabled before Execute's handler returned.
        whileBusy = ControlsEnabled(window);
        // Read straight after the click returns. The worker may still be starting, yet the flag
        // must already be set.
        busyFlag = window.Session().State().m_busy.load();

        completed = WaitFor([&] { return ControlText(window, IDC_STATUS) == "Version update completed."; });
        // Waits for the worker to end before reading the controls, so the completed state is read
        // as it finally stands.
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
        afterUpdate = ControlsEnabled(window);
        status = ControlText(window, IDC_STATUS);
        step = ControlText(window, IDC_STEP);
        window.Progress().GetRange(low, high);
        position = window.Progress().GetPos();

        // After a completed update, Execute stays disabled until a rescan. The rescan then enables
        // all controls and selects the unit's output again at index 1.
        executeClickable = afxtest::ClickButton(window, IDOK);
        ASSERT_TRUE(afxtest::ClickButton(window, IDC_RESCAN_DEVICE));
        afterRescan = ControlsEnabled(window);
        outAfterRescan = window.OutList().GetCurSel();
    });

    EXPECT_EQ(outSelected, 1);
    EXPECT_EQ(inSelected, 0);
    EXPECT_EQ(whileBusy, BUSY);
    EXPECT_TRUE(busyFlag);
    ASSERT_TRUE(completed) << "status line: " << status;
    EXPECT_EQ(afterUpdate, COMPLETED);
    EXPECT_FALSE(window.Session().State().m_busy.load());
    EXPECT_EQ(status, "Version update completed.");
    EXPECT_EQ(step, "9/9");
    // The read-back came last: one step of the bar a read, all of them done.
    EXPECT_EQ(low, 0);
    EXPECT_GE(high, 942); // a read holds at most one chunk's bytes
    // The bar must be full: its position equals the top of its range.
    EXPECT_EQ(position, high);
    EXPECT_FALSE(executeClickable);
    EXPECT_EQ(afterRescan, ALL_ENABLED);
    EXPECT_EQ(outAfterRescan, 1);
    EXPECT_FALSE(boxes.Finish()) << "an error box came up";
    ExpectUnitHoldsTheImages(unit);
}

// A device listed before the unit is unplugged between the listing and
// Execute, so the unit's ports move to other indices: Execute lists again and
// updates the unit it names, not whatever now sits at the old index.
TEST_F(ExecuteTest, DeviceUnpluggedBeforeExecuteMovesTheUnitAndTheUpdateStillReachesIt)
{
    AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN);
    CWindowUnderTest window;
    int outListed = -2;
    int outAtExecute = -2;
    int outCount = -1;
    bool completed = false;
    CModalWatch boxes;
    RunWindow(window, [&] {
        outListed = window.OutList().GetCurSel();
        // With the first "Synth" output gone, the unit's output moves from index 1 to index 0 and
        // only one output remains.
        m_fake.Remove("Synth");
        boxes.Arm();
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // Read straight after the click: index 0 and a count of 1 show that Execute listed the
        // devices again before opening the port.
        outAtExecute = window.OutList().GetCurSel();
        outCount = window.OutList().GetCount();
        completed = WaitFor([&] { return ControlText(window, IDC_STATUS) == "Version update completed."; });
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
    });
    EXPECT_EQ(outListed, 1);
    EXPECT_EQ(outAtExecute, 0) << "the list was not made anew";
    EXPECT_EQ(outCount, 1);
    ASSERT_TRUE(completed);
    EXPECT_FALSE(boxes.Finish()) << "an error box came up";
    ExpectUnitHoldsTheImages(unit);
}

// unit configures the simulated unit, and text is the first line its error box must show.
struct FailureCase {
    const char* name;
    sim::UnitConfig unit;
    const char* text;
};

void PrintTo(const FailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class UpdateFailure : public ExecuteTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailure, ShowsItsErrorBoxThenReturnsToIdle)
{
    AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, GetParam().unit);
    CWindowUnderTest window;
    BoxSeen seen;
    bool boxCame = false;
    IdleState afterBox{};
    RunWindow(window, [&] {
        CatchBox(window, seen);
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        boxCame = WaitFor([&] { return seen.box.has_value(); });
        // The worker ends only after the box is closed. Waiting here lets afterBox show the window
        // back at idle.
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
        afterBox = ControlsEnabled(window);
    });

    ASSERT_TRUE(boxCame);
    ASSERT_TRUE(seen.box.has_value());
    // Only the first line is compared, so any text that follows it in the box does not matter
    // here.
    EXPECT_EQ(FirstLine(seen.box->text), GetParam().text);
    EXPECT_EQ(seen.box->caption, "Error");
    EXPECT_EQ(seen.box->icon, MB_ICONERROR);
    EXPECT_EQ(seen.box->buttons, MB_OK);
    EXPECT_EQ(seen.box->owner, &window);
    EXPECT_TRUE(seen.box->modal);
    // The window goes back to idle only once the box is closed.
    EXPECT_EQ(seen.controlsWhileUp, BUSY);
    EXPECT_EQ(afterBox, ALL_ENABLED);
    EXPECT_FALSE(window.Session().State().m_busy.load());
}

// A unit that serves no reads beyond the stamp cannot be read back: the
// update completes as the status line says, and a note beside it says that
// completion proves less there.
TEST_F(ExecuteTest, AUnitWhoseFlashCannotBeReadBackCompletesWithANote)
{
    AddUnitPorts();
    sim::UnitConfig config;
    // The unit refuses every read beyond the stamp, so the read-back cannot take place.
    config.reads = sim::ReadPolicy::StampOnlyRefuse;
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, config);
    CWindowUnderTest window;
    BoxSeen seen;
    bool boxCame = false;
    std::string status;
    RunWindow(window, [&] {
        CatchBox(window, seen);
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        boxCame = WaitFor([&] { return seen.box.has_value(); });
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
        status = ControlText(window, IDC_STATUS);
    });

    ASSERT_TRUE(boxCame);
    ASSERT_TRUE(seen.box.has_value());
    EXPECT_EQ(status, "Version update completed.");
    // The note comes as an information box, not an error box, while the status line still says the
    // update completed.
    EXPECT_EQ(seen.box->icon, MB_ICONINFORMATION);
    EXPECT_NE(seen.box->text.find("could not be verified"), std::string::npos) << seen.box->text;
    EXPECT_EQ(seen.box->owner, &window);
    ExpectUnitHoldsTheImages(unit);
}

// A build with the stand-in images and a unit that answers as a real one: the
// box says why and what to do, and nothing reaches the unit's flash.
TEST_F(ExecuteTest, StandInBuildRefusesARealUnitWithItsBoxAndWritesNothing)
{
    if (!BuildHasStandInImages())
        GTEST_SKIP() << "built with the maker's images";
    AddUnitPorts();
    sim::UnitConfig config;
    // The simulated unit answers the Identity Request with a real unit's revision.
    config.revision = REAL_UNIT_REVISION;
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, config);
    CWindowUnderTest window;
    BoxSeen seen;
    bool boxCame = false;
    RunWindow(window, [&] {
        CatchBox(window, seen);
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        boxCame = WaitFor([&] { return seen.box.has_value(); });
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
    });

    ASSERT_TRUE(boxCame);
    ASSERT_TRUE(seen.box.has_value());
    // The expected text is looked up by its resource id, so the test follows the string table
    // rather than a copy of the text.
    const auto text = std::find_if(testdata::WINDOW_TEXTS.begin(), testdata::WINDOW_TEXTS.end(),
                                   [](const testdata::WindowText& t) { return t.id == IDS_STAND_IN_IMAGES; });
    ASSERT_NE(text, testdata::WINDOW_TEXTS.end());
    // The text first, unchanged, then what to do.
    EXPECT_EQ(seen.box->text.substr(0, std::string(text->text).size()), text->text);
    EXPECT_NE(seen.box->text.find("--allow-stand-in-images"), std::string::npos);
    EXPECT_EQ(seen.box->icon, MB_ICONERROR);
    const sim::SimRecord record = unit.Record();
    // The refusal comes right after the Identity Request: no erase, no write and no mode query
    // reached the unit.
    EXPECT_EQ(record.Count(sim::MessageKind::IdentityRequest), 1u);
    EXPECT_TRUE(record.erases.empty());
    EXPECT_TRUE(record.writes.empty());
    EXPECT_EQ(record.Count(sim::MessageKind::ModeQuery), 0u);
    EXPECT_FALSE(window.Session().State().m_busy.load());
}

// Each case is a unit config from unit_configs paired with the first line its error box must show.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateFailure,
                         testing::Values(FailureCase{"NotInUpdateMode", NotInUpdateMode(),
                                                     "Please set the Version update mode."},
                                         FailureCase{"ForeignModel", ForeignModel(), "Illegal device connected."},
                                         FailureCase{"EveryWriteRefused", RefusesEvery(sim::MessageKind::Write),
                                                     "Transfer error occurred."}),
                         [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

TEST_F(ExecuteTest, NotInUpdateModeLeavesTheStatusLineEmpty)
{
    AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, NotInUpdateMode());
    CWindowUnderTest window;
    BoxSeen seen;
    std::string statusWhileUp = "<none>";
    std::string statusAfter = "<none>";
    RunWindow(window, [&] {
        afxtest::OnNextModal([&] {
            seen.box = afxtest::FindMessageBox();
            statusWhileUp = ControlText(window, IDC_STATUS);
            afxtest::CloseMessageBox(IDOK);
        });
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        ASSERT_TRUE(WaitFor([&] { return seen.box.has_value(); }));
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
        statusAfter = ControlText(window, IDC_STATUS);
    });
    ASSERT_TRUE(seen.box.has_value());
    EXPECT_EQ(FirstLine(seen.box->text), "Please set the Version update mode.");
    EXPECT_EQ(statusWhileUp, "");
    EXPECT_EQ(statusAfter, "");
    // Not being in update mode stops the update before any erase reaches the unit.
    EXPECT_EQ(unit.Record().Count(sim::MessageKind::Erase), 0u);
}

TEST_F(ExecuteTest, SecondExecuteWhileBusyShowsInProgressAndChangesNothing)
{
    AddUnitPorts();
    // Silent after the Identity Request: the worker waits on the mode query.
    sim::UnitConfig config;
    // The unit answers only the first message, so the first update stays stuck waiting and the
    // worker is still busy when the second Execute comes.
    config.silentAfter = 1;
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, config);
    CWindowUnderTest window;
    BoxSeen seen;
    IdleState afterSecond{};
    bool stillRunning = false;
    bool stillBusy = false;
    bool asked = false;
    RunWindow(window, [&] {
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // The first update is under way: the unit has its Identity Request.
        asked = WaitFor([&] { return unit.Record().Count(sim::MessageKind::IdentityRequest) == 1; });
        // Armed only after the first update is under way, so the box it catches belongs to the
        // second Execute.
        CatchBox(window, seen);
        // The button is disabled; the command can still come (a queued click).
        window.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        afterSecond = ControlsEnabled(window);
        stillRunning = window.Session().WorkerRunning();
        stillBusy = window.Session().State().m_busy.load();
    });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(seen.box.has_value());
    EXPECT_EQ(seen.box->text, "In Progress.");
    EXPECT_EQ(seen.box->caption, "Error");
    EXPECT_EQ(seen.box->icon, MB_ICONERROR);
    EXPECT_EQ(seen.box->owner, &window);
    EXPECT_EQ(afterSecond, BUSY);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(stillBusy);
    // One update only: a single Identity Request reached the unit.
    EXPECT_EQ(unit.Record().Count(sim::MessageKind::IdentityRequest), 1u);
    // By the time RunWindow returns, the worker has ended even though the unit never answered.
    EXPECT_FALSE(window.Session().WorkerRunning());
}

// outputs and inputs are added before the window lists the devices. removeBeforeExecute is removed
// after that listing, so the window still names a port that no longer exists.
struct PortCase {
    const char* name;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::vector<std::string> removeBeforeExecute;
    const char* text;
};

void PrintTo(const PortCase& row, std::ostream* os)
{
    *os << row.name;
}

class PortRefusal : public ExecuteTest, public testing::WithParamInterface<PortCase> {};

TEST_P(PortRefusal, ShowsWhichPortAndStaysIdle)
{
    const PortCase& c = GetParam();
    for (const std::string& name : c.outputs)
        m_fake.AddOutput(name);
    for (const std::string& name : c.inputs)
        m_fake.AddInput(name);
    CWindowUnderTest window;
    BoxSeen seen;
    IdleState after{};
    bool running = true;
    RunWindow(window, [&] {
        // Removed only once the window is up, so its lists still hold the name that Execute then
        // fails to open.
        for (const std::string& name : c.removeBeforeExecute)
            m_fake.Remove(name);
        CatchBox(window, seen);
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        after = ControlsEnabled(window);
        running = window.Session().WorkerRunning();
    });
    ASSERT_TRUE(seen.box.has_value());
    EXPECT_EQ(FirstLine(seen.box->text), c.text);
    EXPECT_EQ(seen.box->caption, "Error");
    EXPECT_EQ(seen.box->icon, MB_ICONERROR);
    EXPECT_EQ(seen.box->owner, &window);
    // A port refusal comes before the window turns busy, so the controls stay enabled even while
    // the box is up.
    EXPECT_EQ(seen.controlsWhileUp, ALL_ENABLED);
    EXPECT_EQ(after, ALL_ENABLED);
    EXPECT_FALSE(running);
    EXPECT_FALSE(window.Session().State().m_busy.load());
}

// In each case the port named in text is either missing from the start or removed after the
// listing, while the other port is present.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortRefusal,
    testing::Values(PortCase{"NoOutputDevice", {}, {"Lumora"}, {}, "Can't open MIDI Out device."},
                    PortCase{"OutputWentAway", {"Lumora"}, {"Unit In"}, {"Lumora"}, "Can't open MIDI Out device."},
                    PortCase{"NoInputDevice", {"Lumora"}, {}, {}, "Can't open MIDI In device."},
                    PortCase{"InputWentAway", {"Lumora"}, {"Unit In"}, {"Unit In"}, "Can't open MIDI In device."}),
    [](const testing::TestParamInfo<PortCase>& row) { return std::string(row.param.name); });

TEST_F(ExecuteTest, ExecuteAgainAfterTheInputFailedStartsOnceItIsThere)
{
    // Only the output exists, so the first Execute fails on the input.
    m_fake.AddOutput(UNIT_OUT);
    CWindowUnderTest window;
    BoxSeen seen;
    bool started = false;
    RunWindow(window, [&] {
        CatchBox(window, seen);
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        ASSERT_TRUE(seen.box.has_value());
        m_fake.AddInput(UNIT_IN);
        // A rescan is needed so the window's input list includes the newly added device before
        // Execute is pressed again.
        ASSERT_TRUE(afxtest::ClickButton(window, IDC_RESCAN_DEVICE));
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // Either a running worker or bytes written to the unit's output show that the second
        // Execute got past opening the ports.
        started = window.Session().WorkerRunning() || !m_fake.Written(UNIT_OUT).empty();
    });
    EXPECT_EQ(FirstLine(seen.box->text), "Can't open MIDI In device.");
    EXPECT_TRUE(started);
    // Even so, the worker has ended by the time RunWindow returns.
    EXPECT_FALSE(window.Session().WorkerRunning());
}

class CWindowWithoutThreads : public CWindowUnderTest {
public:
    CWindowWithoutThreads()
    {
        // A thread start that returns false without starting anything makes every Execute meet a
        // worker that cannot start.
        Session().SetThreadStart([](std::thread&, std::function<void()>) { return false; });
    }
};

TEST_F(ExecuteTest, WorkerThatCannotStartLeavesTheWindowIdle)
{
    AddUnitPorts();
    CWindowWithoutThreads window;
    IdleState after{};
    bool busy = true;
    CModalWatch boxes;
    RunWindow(window, [&] {
        boxes.Arm();
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        after = ControlsEnabled(window);
        busy = window.Session().State().m_busy.load();
    });
    EXPECT_EQ(after, ALL_ENABLED);
    EXPECT_FALSE(busy);
    // A failed start leaves the window idle without showing any box.
    EXPECT_FALSE(boxes.Finish());
}

} // namespace
} // namespace dravo::test
