// The window on its fast path and after failures: a whole update clicked in the
// window with answers taken on arrival (or on the tick with --paced), each
// checked by the unit's flash; the error box with the string-table text as
// its first line, the guidance and the record it names; and a state folder
// that cannot be written, which costs the record and nothing else.
#include "app/session/guidance.h"
#include "res/resource.h"
#include "tests/app/sim_bridge.h"
#include "tests/app/unit_configs.h"
#include "tests/app/window_fixture.h"
#include "tests/support/test_files.h"
#include "update/flash_plan.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

namespace fs = std::filesystem;

// The unit's output and input port names as the fake backend lists them; both are among the
// instance-1 candidates that port selection looks for, and SetUp sets instance 1.
constexpr char UNIT_OUT[] = "Lumora";
constexpr char UNIT_IN[] = "USB Audio Device";

class WindowRecordTest : public WindowTest {
protected:
    // FailureBox skips this for its NoPorts row, so the window finds no MIDI Out to open.
    void AddUnitPorts()
    {
        m_fake.AddOutput(UNIT_OUT);
        m_fake.AddInput(UNIT_IN);
    }
    // Lies inside the test's own state home, which SetUp points XDG_STATE_HOME at.
    fs::path RecordFolder() const { return fs::path(m_stateHome) / "lumora-updater"; }
    // The error code is ignored, so a folder that was never made gives an empty list instead of
    // throwing; the unwritable case relies on that.
    std::vector<fs::path> Records() const
    {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(RecordFolder(), ignored))
            files.push_back(entry.path());
        return files;
    }
};

// Every image of the plan is where the plan puts it, as `image` gives it.
void ExpectFlashHoldsTheImages(const CSimBridge& unit, FirmwareImage (*image)(int))
{
    // Only write steps are checked. Each image comes through `image`, which each row pairs with
    // its worker, so with QuickImage the comparison covers the cut bytes rather than the whole
    // resource.
    for (const FlashStep& plan : FLASH_PLAN) {
        if (plan.operation != FLASH_WRITE)
            continue;
        SCOPED_TRACE(plan.imageId);
        const FirmwareImage expected = image(static_cast<int>(plan.imageId));
        // A missing image ends this function's checks rather than comparing against null.
        ASSERT_NE(expected.data, nullptr);
        EXPECT_TRUE(unit.Flash(plan.address, expected.size) ==
                    std::vector<std::uint8_t>(expected.data, expected.data + expected.size));
    }
    // Besides the images, the unit must have received exactly one Finish and no malformed message.
    const sim::SimRecord record = unit.Record();
    EXPECT_EQ(record.Count(sim::MessageKind::Finish), 1u);
    EXPECT_EQ(record.Count(sim::MessageKind::Malformed), 0u);
}

// One row: arguments become the application's command line, body runs on the worker's thread,
// image must match what body writes, and false in stateFolderWritable blocks the record folder.
struct WholeCase {
    const char* name;
    std::vector<std::string> arguments;
    CPortSession::WorkerBody body;
    FirmwareImage (*image)(int);
    bool stateFolderWritable;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const WholeCase& row, std::ostream* os)
{
    *os << row.name;
}

class WholeUpdate : public WindowRecordTest, public testing::WithParamInterface<WholeCase> {};

TEST_P(WholeUpdate, CompletesWithTheImagesInFlashAndItsRecord)
{
    const WholeCase& c = GetParam();
    // XDG_STATE_HOME is repointed at a regular file, so no record folder can be made below it; the
    // file sits inside m_stateHome, so TearDown still removes it.
    if (!c.stateFolderWritable) {
        // A file where the folder would go: no folder can be made there.
        const fs::path blocker = fs::path(m_stateHome) / "not-a-folder";
        std::ofstream(blocker) << "x";
        setenv("XDG_STATE_HOME", blocker.c_str(), 1);
    }
    // Set before the window is built. With no arguments the session must take answers on arrival;
    // with --paced it takes them on the tick.
    theApp.m_arguments = c.arguments;
    AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN);
    CWindowUnderTest window(c.body);
    bool completed = false;
    bool onArrival = false;
    // Armed before the click, so any box or dialog the update opens is taken, ended and reported
    // by Finish.
    CModalWatch boxes;
    RunWindow(window, [&] {
        onArrival = window.Session().TakesAnswersOnArrival();
        boxes.Arm();
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        // Generous: the paced path waits for the tick at every answer.
        completed = afxtest::WaitUntil([&] { return ControlText(window, IDC_STATUS) == "Version update completed."; },
                                       120000);
        // Waiting for the worker to stop as well means the flash and the record are no longer
        // being written when they are read below.
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
    });
    // On time-out the status text shows where the update stopped.
    ASSERT_TRUE(completed) << ControlText(window, IDC_STATUS);
    // When no box came, Finish also runs the armed watch out, so it cannot fire in a later modal
    // loop.
    EXPECT_FALSE(boxes.Finish()) << "an error box came up";
    // E.g. PacedOnTheTick passes --paced, so onArrival must be false; the other two rows pass
    // nothing and expect true.
    EXPECT_EQ(onArrival, c.arguments.empty());
    ExpectFlashHoldsTheImages(unit, c.image);

    const std::vector<fs::path> records = Records();
    // With the folder blocked the update still completes and flashes every image; only the record
    // is lost, and the blocking file stays a file.
    if (!c.stateFolderWritable) {
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(fs::is_regular_file(fs::path(m_stateHome) / "not-a-folder"));
        return;
    }
    // A writable state home gets exactly one record, in a folder with mode 0700 holding a file
    // with mode 0600.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(FileMode(RecordFolder()), 0700u);
    EXPECT_EQ(FileMode(records[0]), 0600u);
    const std::vector<std::string> lines = FileLines(records[0]);
    // The first line logs a message sent to the unit; the last gives the completed outcome with an
    // empty error.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.front().find("\"dir\":\"sent\""), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("\"outcome\":\"completed\",\"error\":\"\""), std::string::npos) << lines.back();
}

// Rows: the real-time worker with whole images, the quick worker on the tick, and the quick worker
// with an unwritable state folder; the lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeUpdate,
    testing::Values(WholeCase{"OnArrivalWholeImages", {}, &CPortSession::RunUpdateInRealTime, &FindFirmwareImage, true},
                    WholeCase{"PacedOnTheTick", {"--paced"}, &QuickUpdate, &QuickImage, true},
                    WholeCase{"StateFolderCannotBeWritten", {}, &QuickUpdate, &QuickImage, false}),
    [](const testing::TestParamInfo<WholeCase>& row) { return std::string(row.param.name); });

// One row: the simulated unit's behaviour, whether its ports exist, the expected first line of the
// box, and guidance fragments that must appear somewhere in it.
struct FailureCase {
    const char* name;
    sim::UnitConfig unit;
    bool unitPorts;
    const char* text;
    std::vector<std::string> says;
};

void PrintTo(const FailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class FailureBox : public WindowRecordTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureBox, ShowsTheErrorTextThenGuidanceAndNamesTheRecord)
{
    const FailureCase& c = GetParam();
    // Without the unit's ports there is no MIDI Out to open, which the NoPorts row expects as its
    // error.
    if (c.unitPorts)
        AddUnitPorts();
    CSimBridge unit(m_fake, UNIT_OUT, UNIT_IN, c.unit);
    // The default body is QuickUpdate, which holds each failure's time-outs to a few seconds.
    CWindowUnderTest window;
    std::optional<afxtest::MessageBoxInfo> box;
    RunWindow(window, [&] {
        // Registered before the click, so the failure's message box is the loop it takes; it keeps
        // the box's text, then closes it with IDOK.
        afxtest::OnNextModal([&] {
            box = afxtest::FindMessageBox();
            afxtest::CloseMessageBox(IDOK);
        });
        ASSERT_TRUE(afxtest::ClickButton(window, IDOK));
        ASSERT_TRUE(WaitFor([&] { return box.has_value(); }));
        // Waiting for the worker to stop keeps the record from being read while it may still be
        // written.
        ASSERT_TRUE(WaitFor([&] { return !window.Session().WorkerRunning(); }));
    });
    ASSERT_TRUE(box.has_value());
    const std::string& text = box->text;
    EXPECT_EQ(FirstLine(text), c.text);
    // A blank line must follow the first line: for "Transfer error occurred." (24 characters) the
    // first 26 characters must be that text plus two line breaks.
    EXPECT_EQ(text.substr(0, std::string(c.text).size() + 2), std::string(c.text) + "\n\n") << text;
    for (const std::string& part : c.says)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n in: " << text;
    EXPECT_EQ(text.find("--list"), std::string::npos) << text;

    const std::vector<fs::path> records = Records();
    ASSERT_EQ(records.size(), 1u);
    // A failed update still leaves one record, and the box ends with a paragraph naming its full
    // path; the size check keeps the substr below in range.
    const std::string note = "\n\nThe record of this update: " + records[0].string();
    ASSERT_GE(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note) << text;
    const std::vector<std::string> lines = FileLines(records[0]);
    ASSERT_FALSE(lines.empty());
    // The record's last line carries the failed outcome, with the box's first line as its error.
    EXPECT_NE(lines.back().find("\"outcome\":\"failed\",\"error\":\"" + std::string(c.text) + "\""), std::string::npos)
        << lines.back();
}

// The fragments tell whether the flash was touched: nothing erased for a unit outside update mode,
// a foreign model or missing ports; erased but not fully written for refused writes; fully written
// for a refused Finish.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureBox,
    testing::Values(FailureCase{"NotInUpdateMode",
                                NotInUpdateMode(),
                                true,
                                "Please set the Version update mode.",
                                {"Nothing on the unit was erased or written yet",
                                 "Put the unit into its version-update mode"}},
                    FailureCase{"ForeignModel",
                                ForeignModel(),
                                true,
                                "Illegal device connected.",
                                {"Nothing on the unit was erased", "not a unit this updater knows",
                                 "(the MIDI IN and MIDI OUT lists; Rescan Device reads them again)"}},
                    FailureCase{"EveryWriteRefused",
                                RefusesEvery(sim::MessageKind::Write),
                                true,
                                "Transfer error occurred.",
                                {"erased but not fully written (step ", "Keep the unit powered", "check the cable"}},
                    FailureCase{"FinishRefused",
                                RefusesEvery(sim::MessageKind::Finish),
                                true,
                                "Transfer error occurred.",
                                {"Every part of the flash was written", "did not confirm the end of the update"}},
                    FailureCase{"NoPorts",
                                {},
                                false,
                                "Can't open MIDI Out device.",
                                {"Nothing on the unit was erased", "no other program holds its ports"}}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace dravo::test
