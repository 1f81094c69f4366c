// The parts of `lumora-updater-cli --all` that need no ports: which units it
// finds under which instance numbers, the lines it draws and its summary.
#include "app/cli/summary.h"
#include "app/cli/unit_discovery.h"
#include "app/cli/unit_line.h"
#include "app/cli/unit_session.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace dravo::cli {
namespace {

using Names = std::vector<std::string>;

// The unit a case expects: its instance number and the indexes of its two ports in the case's
// input and output lists.
struct Unit {
    int instance;
    std::int32_t input;
    std::int32_t output;
};

// Only the number and the indexes are compared; the port names are checked separately against the
// case's lists.
bool operator==(const Unit& a, const FoundUnit& b)
{
    return a.instance == b.instance && a.input == b.input && a.output == b.output;
}

// One scenario: the port names listed in each direction, the numbers a running copy holds, and
// what discovery must report, namely units, held numbers, and numbers seen in one direction only.
struct DiscoveryCase {
    const char* name;
    Names inputs;
    Names outputs;
    std::set<int> heldElsewhere;
    std::vector<Unit> units;
    std::vector<int> held;
    std::vector<int> inputOnly;
    std::vector<int> outputOnly;
};

TEST(DiscoverUnits, EachUnitUnderTheNumberWhoseWindowPreSelectsItsPorts)
{
    // In the first case the extra port at input 0 and output 2 shifts the indexes, so unit 2 is
    // input 2 with output 1 and unit 3 is input 3 with output 3. A held number moves to held and
    // never becomes a unit. A number seen on an input alone or an output alone goes to inputOnly
    // or outputOnly. The "(21)" name lies above the limit of 20, and the lower-case name and the
    // name with a bare number mark no unit.
    const DiscoveryCase cases[] = {
        {"three units as our layer lists one name three times",
         {"Midi Through", "Lumora", "Lumora (2)", "Lumora (3)"},
         {"Lumora", "Lumora (2)", "Midi Through", "Lumora (3)"},
         {},
         {{1, 1, 0}, {2, 2, 1}, {3, 3, 3}},
         {},
         {},
         {}},
        {"a running copy holds number 2: that unit is left alone",
         {"Lumora", "Lumora (2)", "Lumora (3)"},
         {"Lumora", "Lumora (2)", "Lumora (3)"},
         {2},
         {{1, 0, 0}, {3, 2, 2}},
         {2},
         {},
         {}},
        {"numbers need not be contiguous, and any of the unit's names counts",
         {"USB Audio Device (4)", "Lumora"},
         {"Lumora", "USB Audio Device (4)"},
         {},
         {{1, 1, 0}, {4, 0, 1}},
         {},
         {},
         {}},
        {"one direction alone is no unit",
         {"Lumora", "Lumora (2)"},
         {"Lumora", "Lumora (3)"},
         {},
         {{1, 0, 0}},
         {},
         {2},
         {3}},
        {"numbered names in a system's own form only: JACK's '-01' is unit 2, a bare '2' is no unit",
         {"Lumora-01", "Lumora 2", "Lumora (21)", "lumora"},
         {"Lumora-01", "Lumora 2", "Lumora (21)", "lumora"},
         {},
         {{2, 0, 0}},
         {},
         {},
         {}},
        {"nothing connected", {}, {}, {}, {}, {}, {}, {}},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        // The limit 20 is the highest instance number. The callback stands for claiming a number:
        // it records each number asked for and refuses those in heldElsewhere.
        const Discovery found = DiscoverUnits(c.inputs, c.outputs, 20, [&](int n) {
            asked.push_back(n);
            return !c.heldElsewhere.contains(n);
        });
        ASSERT_EQ(found.units.size(), c.units.size());
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_TRUE(c.units[i] == found.units[i]) << "unit " << found.units[i].instance;
            // The reported names must be the very entries at the expected indexes, which keeps
            // each index and its name together.
            EXPECT_EQ(found.units[i].inputName, c.inputs[static_cast<std::size_t>(c.units[i].input)]);
            EXPECT_EQ(found.units[i].outputName, c.outputs[static_cast<std::size_t>(c.units[i].output)]);
        }
        EXPECT_EQ(found.held, c.held);
        EXPECT_EQ(found.inputOnly, c.inputOnly);
        EXPECT_EQ(found.outputOnly, c.outputOnly);
        // A number is claimed only for a unit there is; never one the run will not use.
        std::vector<int> expectedAsked;
        for (const Unit& unit : c.units)
            expectedAsked.push_back(unit.instance);
        for (const int n : c.held)
            expectedAsked.push_back(n);
        std::sort(expectedAsked.begin(), expectedAsked.end());
        EXPECT_EQ(asked, expectedAsked);
    }
}

TEST(DiscoverUnits, StopsAtTheHighestNumberACopyCanHave)
{
    // With a limit of 20, "(20)" is the highest number a copy can have, so only that name makes a
    // unit.
    const Names names{"Lumora (20)", "Lumora (21)"};
    const Discovery found = DiscoverUnits(names, names, 20, [](int) { return true; });
    ASSERT_EQ(found.units.size(), 1u);
    EXPECT_EQ(found.units[0].instance, 20);
}

TEST(InstancesOfPorts, MarksThePortEachWindowWouldPreSelect)
{
    // Index 0 marks instance 1 and index 1 no instance (0). Indexes 2 and 4 both mark instance 2,
    // so only the later one, 4, carries the 2. Indexes 3 and 5 repeat a name, so only 5 carries
    // the 3.
    const Names names{"Lumora", "Midi Through", "Lumora (2)", "Lumora (3)", "Lumora-01", "Lumora (3)"};
    // Of two ports a window would take, it takes the last ("Lumora-01" is JACK's form of unit 2).
    EXPECT_EQ(InstancesOfPorts(names, 20), (std::vector<int>{1, 0, 0, 0, 2, 3}));
    // An empty list gives an empty result.
    EXPECT_TRUE(InstancesOfPorts({}, 20).empty());
}

TEST(UnitLine, NumberPortStepBarAndStatusLinedUp)
{
    UnitView view;
    view.instance = 2;
    view.port = "Lumora (2)";
    view.step = "3/9";
    view.low = 0;
    view.high = 10;
    view.position = 4;
    view.status = "Writing.";
    // The bar has 30 cells, so position 4 of 0..10 is 40% and fills 12 of them. The port is padded
    // to the given width, 12, so the lines of several units line up, and the number sits in a
    // two-column field, so "unit 2" gets one more space than "unit 12".
    EXPECT_EQ(UnitLine(view, 12), "unit 2   Lumora (2)    3/9 [############..................]  40% Writing.");
    view.instance = 12;
    view.port = "Evil\x1b[2J";
    view.step.clear();
    view.status.clear();
    // A port longer than the width is not cut, the escape byte prints as '?', and with no step and
    // no status the line ends at the percentage.
    EXPECT_EQ(UnitLine(view, 4), "unit 12  Evil?[2J      [############..................]  40%");
}

TEST(FitLine, CutsBeforeTheLastColumnAndNeverInsideACharacter)
{
    // Width 0 leaves the line whole; width 15 holds all 14 characters; width 14 keeps 13, leaving
    // the last column empty.
    EXPECT_EQ(FitLine("unit 1  Lumora", 0), "unit 1  Lumora");
    EXPECT_EQ(FitLine("unit 1  Lumora", 15), "unit 1  Lumora");
    EXPECT_EQ(FitLine("unit 1  Lumora", 14), "unit 1  Lumor");
    // "\xc3\xa9" is one character: a cut through it drops it whole.
    EXPECT_EQ(FitLine("ab\xc3\xa9"
                      "cd",
                      4),
              "ab");
    EXPECT_EQ(FitLine("ab\xc3\xa9"
                      "cd",
                      5),
              "ab\xc3\xa9");
}

class BoardOutput : public testing::Test {
protected:
    // Each test writes to an anonymous temporary file, which Read flushes and rewinds before
    // reading it back.
    void SetUp() override
    {
        m_file = std::tmpfile();
        ASSERT_NE(m_file, nullptr);
    }
    void TearDown() override { std::fclose(m_file); }
    std::string Read()
    {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file))
            text += static_cast<char>(c);
        return text;
    }
    // The numbers 1 and 3 differ from the indexes 0 and 1: board calls take the index, while lines
    // show the number.
    static std::vector<UnitView> TwoUnits()
    {
        std::vector<UnitView> views(2);
        views[0].instance = 1;
        views[0].port = "Lumora";
        views[1].instance = 3;
        views[1].port = "Lumora (3)";
        return views;
    }
    std::FILE* m_file = nullptr;
};

TEST_F(BoardOutput, OffATerminalEveryStepStatusAndErrorIsALineOfItsOwn)
{
    // Off a terminal, ShowStep prints unit 1's line at once, and range and progress print nothing.
    // The first status prints unit 3's line at 2 of 4, which is 50% and 15 cells, and the repeat
    // prints nothing. The error gets a line of its own under the unit's number; Draw and Finish
    // add nothing.
    CUnitBoard board(m_file, false, TwoUnits());
    board.ShowStep(0, "1/9");
    board.SetProgressRange(1, 0, 4);
    board.SetProgress(1, 2); // progress alone prints nothing
    board.ShowStatus(1, "Erasing.");
    board.ShowStatus(1, "Erasing."); // nor does the same status again
    board.ShowError(1, "Time out error(2)");
    board.Draw();
    board.Finish();
    EXPECT_EQ(Read(), "unit 1   Lumora      1/9 [..............................]   0%\n"
                      "unit 3   Lumora (3)      [###############...............]  50% Erasing.\n"
                      "unit 3  Error: Time out error(2)\n");
}

TEST_F(BoardOutput, OnATerminalTheLinesAreRedrawnInPlace)
{
    // On a terminal each line starts with a carriage return and ends with the erase-to-end-of-line
    // sequence. Later draws move up two lines with ESC[2A and print both again, and a draw with
    // nothing changed prints nothing. The error joins its unit's line instead of getting its own,
    // and that line is cut to 79 of the 80 columns.
    CUnitBoard board(m_file, true, TwoUnits(), 80);
    board.Draw();
    board.ShowStep(1, "2/9");
    board.Draw();
    board.Draw(); // nothing changed: nothing drawn
    board.ShowError(0, "Can't open MIDI Out device.");
    board.Finish();
    const std::string blank = "[..............................]   0%";
    const std::string first = "\runit 1   Lumora          " + blank + "\x1b[K\n" + "\runit 3   Lumora (3)      " +
                              blank + "\x1b[K\n";
    const std::string second = "\x1b[2A\runit 1   Lumora          " + blank + "\x1b[K\n" +
                               "\runit 3   Lumora (3)  2/9 " + blank + "\x1b[K\n";
    // The error does not fit 80 columns: the line stops short of the last one.
    const std::string failed =
        ("unit 1   Lumora          " + blank + " Error: Can't open MIDI Out device.").substr(0, 79);
    const std::string third = "\x1b[2A\r" + failed + "\x1b[K\n" + "\runit 3   Lumora (3)  2/9 " + blank + "\x1b[K\n";
    EXPECT_EQ(Read(), first + second + third);
}

// Every unit's worker draws on its own thread while the main thread redraws:
// no line is lost or torn.
TEST_F(BoardOutput, WorkersOfSeveralUnitsDrawAtOnceAndEveryLineComesOutWhole)
{
    constexpr int STATUSES = 200;
    std::vector<UnitView> views(3);
    for (std::size_t i = 0; i < views.size(); ++i) {
        views[i].instance = static_cast<int>(i) + 1;
        views[i].port = "Lumora";
    }
    // Off a terminal each new status prints a line, so every unit must print exactly STATUSES
    // lines.
    CUnitBoard board(m_file, false, views);
    std::vector<std::thread> workers;
    for (std::size_t unit = 0; unit < views.size(); ++unit) {
        workers.emplace_back([&board, unit] {
            board.SetProgressRange(unit, 0, STATUSES);
            for (int i = 1; i <= STATUSES; ++i) {
                board.SetProgress(unit, i);
                board.ShowStatus(unit, ("status " + std::to_string(i)).c_str());
            }
        });
    }
    // Redraws run while the workers call in; the exact count per unit checked below also shows
    // Draw adds no lines of its own.
    for (int i = 0; i < 100; ++i)
        board.Draw();
    for (std::thread& worker : workers)
        worker.join();
    board.Finish();

    const std::string printed = Read();
    std::vector<int> lines(views.size(), 0);
    std::size_t start = 0;
    // Splits on newlines. Each line must start with "unit ", carry a digit from 1 to 3 at index 5
    // and contain a status, so mixed or torn writes fail one of these checks.
    for (std::size_t end = printed.find('\n'); end != std::string::npos; end = printed.find('\n', start)) {
        const std::string line = printed.substr(start, end - start);
        start = end + 1;
        ASSERT_EQ(line.rfind("unit ", 0), 0u) << line;
        const int unit = line[5] - '0';
        ASSERT_TRUE(unit >= 1 && unit <= 3) << line;
        ++lines[static_cast<std::size_t>(unit - 1)];
        EXPECT_NE(line.find(" status "), std::string::npos) << line;
    }
    // The text must end with a newline: no partial line is left over.
    EXPECT_EQ(start, printed.size());
    EXPECT_EQ(lines, (std::vector<int>{STATUSES, STATUSES, STATUSES}));
}

TEST_F(BoardOutput, AUnitsErrorBoxIsKeptByItsSessionAndShownOnItsLine)
{
    CUnitBoard board(m_file, false, TwoUnits());
    {
        // Each session is the front for one board index; ShowError takes a text id, the board
        // prints its text on that unit's line, and LastError keeps the latest id. The inner block
        // ends both sessions before the output is read.
        CUnitSession first(board, 0);
        CUnitSession second(board, 1);
        EXPECT_EQ(second.LastError(), 0);
        second.ShowError(IDS_TIMEOUT_ERROR1);
        second.ShowError(IDS_TRANSFER_ERROR);
        EXPECT_EQ(second.LastError(), IDS_TRANSFER_ERROR);
        EXPECT_EQ(first.LastError(), 0);
        first.ShowStep("1/9");
    }
    // The error lines come first because they were shown first, each under unit 3's number.
    EXPECT_EQ(Read(), "unit 3  Error: Time out error(1)\n"
                      "unit 3  Error: Transfer error occurred.\n"
                      "unit 1   Lumora      1/9 [..............................]   0%\n");
}

TEST(Summary, OutcomeComesFromTheUpdatesOutcomeAndTheClose)
{
    struct Case {
        std::optional<UpdateResult> result;
        bool closed;
        const char* name;
    };
    // A closed run turns every result except Completed into "interrupted". An open run maps Failed
    // to "failed" and Aborted to "aborted", and no outcome at all to "failed".
    const Case cases[] = {
        {UpdateResult::Completed, false, "completed"},
        // A unit that completed before the Ctrl-C stays completed.
        {UpdateResult::Completed, true, "completed"},
        {UpdateResult::Failed, false, "failed"},
        {UpdateResult::Failed, true, "interrupted"},
        {UpdateResult::Aborted, true, "interrupted"},
        {UpdateResult::Aborted, false, "aborted"},
        {std::nullopt, false, "failed"},
        {std::nullopt, true, "interrupted"},
    };
    for (const Case& c : cases) {
        std::optional<UpdateOutcome> outcome;
        if (c.result) {
            outcome.emplace();
            outcome->result = *c.result;
        }
        EXPECT_EQ(OutcomeName(outcome, c.closed), c.name) << c.name << " closed " << c.closed;
    }
}

// Each entry holds the number, the in and out names, the outcome, the error text and the seconds.
// Unit 2's names differ and its out name holds quotes, which both the table and the JSON must
// handle.
std::vector<UnitResult> ThreeResults()
{
    return {
        {1, "Lumora", "Lumora", "completed", "", 12.25},
        {2, "Lumora (2)", "Lumora \"2\"", "failed", "Time out error(2)", 40.5},
        {3, "Lumora (3)", "Lumora (3)", "completed", "", 9},
    };
}

TEST(Summary, TableHasAColumnEachAndTheErrorLast)
{
    // The ports column shows one name when in and out match and "in / out" when they differ.
    // Seconds get two decimals (12.25, 40.50, 9.00), and only a line with an error carries the
    // last column.
    EXPECT_EQ(SummaryTable(ThreeResults()), "unit  ports (in / out)         outcome    seconds  error\n"
                                            "1     Lumora                   completed  12.25\n"
                                            "2     Lumora (2) / Lumora \"2\"  failed     40.50    Time out error(2)\n"
                                            "3     Lumora (3)               completed  9.00\n");
}

TEST(Summary, JsonIsOneDocumentWithEveryUnitAndTheHeldNumbers)
{
    const std::vector<int> held{4};
    // Quotes inside a name are escaped, seconds keep two decimals, the held numbers follow the
    // units, and the document ends with a newline.
    EXPECT_EQ(SummaryJson(ThreeResults(), held),
              "{\"units\":["
              "{\"unit\":1,\"in\":\"Lumora\",\"out\":\"Lumora\",\"outcome\":\"completed\",\"error\":\"\","
              "\"seconds\":12.25},"
              "{\"unit\":2,\"in\":\"Lumora (2)\",\"out\":\"Lumora \\\"2\\\"\",\"outcome\":\"failed\","
              "\"error\":\"Time out error(2)\",\"seconds\":40.50},"
              "{\"unit\":3,\"in\":\"Lumora (3)\",\"out\":\"Lumora (3)\",\"outcome\":\"completed\",\"error\":\"\","
              "\"seconds\":9.00}],\"held\":[4]}\n");
    // With nothing to report, both arrays are empty but still present.
    EXPECT_EQ(SummaryJson({}, {}), "{\"units\":[],\"held\":[]}\n");
}

TEST(Summary, EveryUnitMustHaveCompleted)
{
    std::vector<UnitResult> results = ThreeResults();
    // True only when every outcome is "completed": failed gives false, completed gives true,
    // interrupted gives false again, and an empty list gives false, so a run that found no unit
    // does not count as success.
    EXPECT_FALSE(AllCompleted(results));
    results[1].outcome = "completed";
    EXPECT_TRUE(AllCompleted(results));
    results[2].outcome = "interrupted";
    EXPECT_FALSE(AllCompleted(results));
    EXPECT_FALSE(AllCompleted({}));
}

} // namespace
} // namespace dravo::cli
