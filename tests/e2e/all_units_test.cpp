// lumora-updater-cli --all against several simulated units at once, each its
// own lumora-sim named as the n-th identical unit, on the JACK server named by
// JACK_DEFAULT_SERVER. Every unit's flash is checked against the images; the
// exit status and the summary alone prove nothing.
#include "app/product/instance_claim.h"
#include "app/ports/port_names.h"
#include "app/ports/port_selection.h"
#include "record/record_reader.h"
#include "res/resource.h"
#include "tests/e2e/flash_check.h"
#include "tests/e2e/sim_units_fixture.h"
#include "tests/support/child_process.h"
#include "update/resource_lookup.h"
#include "update/stand_in_guard.h"
#ifdef LUMORA_UPDATER_PROGRAM
#include "tests/app/program_copy.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr auto PORTS_LIMIT = 10s;
constexpr auto UPDATE_LIMIT = 240s;
constexpr auto EXIT_LIMIT = 10s;
constexpr int UNITS = 3;

// The summary table's row of unit `n`, or empty.
std::string SummaryRow(const std::string& printed, int n)
{
    const std::regex row("(^|\n)(" + std::to_string(n) + " +Lumora[^\n]*)");
    std::smatch match;
    return std::regex_search(printed, match, row) ? match[2].str() : std::string();
}

class AllUnits : public SimUnitsTest {
protected:
    AllUnits()
        : SimUnitsTest(UnitServer::Jack, "lumora-all")
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SimUnitsTest::SetUp());
        if (IsSkipped())
            return;
        m_output = m_folder + "/cli.txt";
        m_json = m_folder + "/cli.json";
        // Instance numbers are claimed in a folder of this test's own, so copies
        // of the updater running elsewhere on this machine hold none of them.
        m_savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR"))
                                                        : std::nullopt;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        m_runtimeSet = true;
    }

    void TearDown() override
    {
        m_cli.Stop();
        if (m_runtimeSet && m_savedRuntime)
            setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        else if (m_runtimeSet)
            unsetenv("XDG_RUNTIME_DIR");
        SimUnitsTest::TearDown();
    }

    // Units 1..options.size(), unit n with options[n-1]; waits until the
    // window of each number would pre-select its unit's two ports.
    void StartUnits(const std::vector<std::vector<std::string>>& options)
    {
        for (std::size_t i = 0; i < options.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            std::vector<std::string> unitOptions{"--unit", std::to_string(n)};
            unitOptions.insert(unitOptions.end(), options[i].begin(), options[i].end());
            ASSERT_NO_FATAL_FAILURE(StartSim(n, SimCommand(n, unitOptions)));
        }
        const auto deadline = Clock::now() + PORTS_LIMIT;
        for (int n = 1; n <= static_cast<int>(options.size()); ++n) {
            ASSERT_NO_FATAL_FAILURE(WaitForUnit(
                n, deadline,
                [n] { return SelectPort(InputPortNames(), n) >= 0 && SelectPort(OutputPortNames(), n) >= 0; },
                "its ports"));
        }
    }

    // The terminal front end with `args`; standard output to m_output, and
    // with `jsonApart` standard error there and standard output to m_json.
    void StartCli(const std::vector<std::string>& args, bool jsonApart = false)
    {
        std::vector<std::string> argv;
        if (jsonApart) {
            // exec: the shell becomes the program, so signals reach it.
            argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR\"", LUMORA_CLI_PATH};
            argv.insert(argv.end(), args.begin(), args.end());
            ASSERT_TRUE(m_cli.Start(argv, m_json, {"ERR=" + m_output}));
            return;
        }
        argv = {LUMORA_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(m_cli.Start(argv, m_output, {StateHome()}));
    }

    std::optional<int> WaitForCli(std::chrono::milliseconds limit = UPDATE_LIMIT) { return m_cli.WaitForExit(limit); }

    // Until the CLI's plain lines show unit n at step `step` or later.
    void WaitForStep(int n, int step)
    {
        const std::regex line("unit " + std::to_string(n) + " +Lumora[^\n]* ([1-9])/9 ");
        const auto deadline = std::chrono::steady_clock::now() + UPDATE_LIMIT;
        for (;;) {
            const std::string printed = ReadTextFile(m_output);
            for (std::sregex_iterator it(printed.begin(), printed.end(), line), end; it != end; ++it) {
                if (std::stoi((*it)[1].str()) >= step)
                    return;
            }
            ASSERT_FALSE(m_cli.WaitForExit(0ms).has_value()) << printed;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << printed;
            std::this_thread::sleep_for(20ms);
        }
    }

    std::optional<std::string> m_savedRuntime;
    bool m_runtimeSet = false;
    std::string m_output;
    std::string m_json;
    CChildProcess m_cli;
};

enum class Resends { None, Allowed };

// `resends`: Allowed where the server may stall every client for a while (a
// client killed under it), so an answer can come after its time-out and a
// chunk go out again.
void ExpectUpdatedOnce(const std::string& unitOutput, const std::string& dump, Resends resends = Resends::None)
{
    // One update's writes: no unit was spoken to by two sessions.
    const std::optional<std::uint32_t> writes = SummaryCount(unitOutput, "writes");
    ASSERT_TRUE(writes.has_value()) << unitOutput;
    if (resends == Resends::None)
        EXPECT_EQ(*writes, 942u) << unitOutput;
    else
        EXPECT_TRUE(*writes >= 942u && *writes < 2 * 942u) << unitOutput;
    EXPECT_EQ(SummaryCount(unitOutput, "finishes"), std::optional<std::uint32_t>(1)) << unitOutput;
    EXPECT_EQ(SummaryCount(unitOutput, "malformed"), std::optional<std::uint32_t>(0)) << unitOutput;
    EXPECT_TRUE(FlashHoldsTheImages(ReadFlashDump(dump))) << dump;
}

TEST_F(AllUnits, ThreeUnitsAreUpdatedByOneRunEachFlashHoldingTheImages)
{
    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {"--exit-after-finish"}, {"--exit-after-finish"}}));
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all", "--json"}, true));
    const std::optional<int> code = WaitForCli();
    const std::string progress = ReadTextFile(m_output);
    const std::string json = ReadTextFile(m_json);
    EXPECT_EQ(code, std::optional<int>(0)) << progress << json;

    for (int n = 1; n <= UNITS; ++n) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n));
        const std::string port = n == 1 ? "Lumora" : "Lumora (" + std::to_string(n) + ")";
        EXPECT_NE(json.find("{\"unit\":" + std::to_string(n) + ",\"in\":\"" + port + "\",\"out\":\"" + port +
                            "\",\"outcome\":\"completed\",\"error\":\"\",\"seconds\":"),
                  std::string::npos)
            << json;
        EXPECT_NE(SummaryRow(progress, n).find("completed"), std::string::npos) << progress;
    }
    // Standard output is the document alone, on one line; the progress went elsewhere.
    EXPECT_EQ(json.find('\n'), json.size() - 1) << json;
    EXPECT_EQ(json.rfind("{\"units\":[", 0), 0u) << json;
    EXPECT_NE(json.find("],\"held\":[]}"), std::string::npos) << json;
    EXPECT_NE(progress.find("unit 3"), std::string::npos) << progress;
}

TEST_F(AllUnits, AUnitRefusingAChunk32TimesFailsAloneAndTheOthersComplete)
{
    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {"--refuse-chunk", "5:32"}, {"--exit-after-finish"}}));
    const std::string records = m_folder + "/records";
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all", "--record", records}));
    const std::optional<int> code = WaitForCli();
    const std::string printed = ReadTextFile(m_output);
    EXPECT_EQ(code, std::optional<int>(1)) << printed;

    // The 32nd refusal of one chunk ends the unit's update with the refusal's text.
    const std::string failed = SummaryRow(printed, 2);
    EXPECT_NE(failed.find("failed"), std::string::npos) << printed;
    EXPECT_NE(failed.find("Transfer error occurred."), std::string::npos) << printed;
    EXPECT_NE(printed.find("unit 2  Error: Transfer error occurred."), std::string::npos) << printed;
    for (const int n : {1, 3}) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_NE(SummaryRow(printed, n).find("completed"), std::string::npos) << printed;
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n));
    }
    EXPECT_EQ(Unit(2).Stop(), std::optional<int>(0));
    EXPECT_FALSE(UnitFlashHoldsTheImages(2));

    // One record a unit, each ending as its unit did.
    for (int n = 1; n <= UNITS; ++n) {
        const record::RecordParse parsed = record::ReadRecordFile(records + "/unit-" + std::to_string(n) + ".jsonl");
        ASSERT_TRUE(parsed.record) << parsed.error;
        ASSERT_TRUE(parsed.record->outcome);
        EXPECT_EQ(parsed.record->outcome->outcome, n == 2 ? "failed" : "completed");
        EXPECT_EQ(parsed.record->outcome->error, n == 2 ? "Transfer error occurred." : "");
        EXPECT_FALSE(parsed.record->messages.empty());
    }
}

// A unit that answers like a real one, beside two simulated ones: a build with
// the stand-in images skips it, names it, and updates the others. --check first
// says the same of each unit and writes nothing.
TEST_F(AllUnits, AStandInBuildSkipsARealLikeUnitAndUpdatesTheOthers)
{
    if (!BuildHasStandInImages())
        GTEST_SKIP() << "built with the maker's images";
    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {"--like-real-unit"}, {"--exit-after-finish"}}));

    ASSERT_NO_FATAL_FAILURE(StartCli({"--all", "--check", "--json"}, true));
    std::optional<int> code = WaitForCli();
    const std::string checks = ReadTextFile(m_json);
    EXPECT_EQ(code, std::optional<int>(2)) << ReadTextFile(m_output) << checks;
    for (const int n : {1, 3}) {
        const std::string port = n == 1 ? "Lumora" : "Lumora (" + std::to_string(n) + ")";
        EXPECT_NE(checks.find("{\"unit\":" + std::to_string(n) + ",\"in\":\"" + port + "\",\"out\":\"" + port +
                              "\",\"check\":{\"answered\":true,\"model\":100,\"knownModel\":true,"
                              "\"simulatedUnit\":true"),
                  std::string::npos)
            << checks;
    }
    EXPECT_NE(checks.find("\"simulatedUnit\":false,\"updateMode\":true,\"stamp\":\"ffffffff\",\"bootSkipped\":false,"
                          "\"chunks\":942,\"mayUpdate\":false,\"wouldStart\":false"),
              std::string::npos)
        << checks;

    ASSERT_NO_FATAL_FAILURE(StartCli({"--all"}));
    code = WaitForCli();
    const std::string printed = ReadTextFile(m_output);
    EXPECT_EQ(code, std::optional<int>(2)) << printed;
    EXPECT_NE(SummaryRow(printed, 2).find("skipped"), std::string::npos) << printed;
    EXPECT_NE(printed.find("unit 2 skipped: it is not the simulated unit"), std::string::npos) << printed;
    for (const int n : {1, 3}) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_NE(SummaryRow(printed, n).find("completed"), std::string::npos) << printed;
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n));
    }
    EXPECT_EQ(Unit(2).Stop(), std::optional<int>(0));
    const std::string skipped = ReadTextFile(UnitOutput(2));
    EXPECT_EQ(SummaryCount(skipped, "erases"), std::optional<std::uint32_t>(0)) << skipped;
    EXPECT_EQ(SummaryCount(skipped, "writes"), std::optional<std::uint32_t>(0)) << skipped;
}

TEST_F(AllUnits, AUnitKilledMidUpdateEndsItsSessionWithAnErrorAndTheOthersComplete)
{
    // Unit 2 writes slowly, so it is still at work when it is killed.
    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {"--write-ms", "20"}, {"--exit-after-finish"}}));
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all"}));
    ASSERT_NO_FATAL_FAILURE(WaitForStep(2, 2));
    Unit(2).Kill();

    const std::optional<int> code = WaitForCli();
    const std::string printed = ReadTextFile(m_output);
    EXPECT_EQ(code, std::optional<int>(1)) << printed;
    const std::string gone = SummaryRow(printed, 2);
    EXPECT_NE(gone.find("failed"), std::string::npos) << printed;
    // Its ports went with it: reported as a unit gone, not after the write time-outs.
    EXPECT_NE(gone.find(LoadWindowText(IDS_DEVICE_LOST)), std::string::npos) << printed;
    for (const int n : {1, 3}) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_NE(SummaryRow(printed, n).find("completed"), std::string::npos) << printed;
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n), Resends::Allowed);
    }
    // Without --record each unit's update kept a record in the state folder;
    // the failed one is named with its guidance.
    const std::vector<std::string> records = StateRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(UNITS)) << printed;
    int failed = 0;
    for (const std::string& file : records) {
        const record::RecordParse parsed = record::ReadRecordFile(file);
        ASSERT_TRUE(parsed.record && parsed.record->outcome) << file << ": " << parsed.error;
        if (parsed.record->outcome->outcome == "failed") {
            ++failed;
            EXPECT_NE(printed.find("The record of this update: " + file), std::string::npos) << printed;
        } else {
            EXPECT_EQ(parsed.record->outcome->outcome, "completed") << file;
        }
    }
    EXPECT_EQ(failed, 1) << printed;
}

TEST_F(AllUnits, CtrlCClosesEverySessionAndLeavesNoPortOpen)
{
    // Slow writes: every unit is mid-update when the Ctrl-C comes.
    const std::vector<std::string> slow{"--write-ms", "20"};
    ASSERT_NO_FATAL_FAILURE(StartUnits({slow, slow, slow}));
    const std::string records = m_folder + "/records";
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all", "--record", records}));
    for (int n = 1; n <= UNITS; ++n)
        ASSERT_NO_FATAL_FAILURE(WaitForStep(n, 2));

    ASSERT_TRUE(m_cli.Signal(SIGINT));
    const auto signalled = std::chrono::steady_clock::now();
    const std::optional<int> code = WaitForCli(EXIT_LIMIT);
    RecordProperty("exit_ms_after_sigint", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              std::chrono::steady_clock::now() - signalled)
                                                              .count()));
    const std::string printed = ReadTextFile(m_output);
    ASSERT_EQ(code, std::optional<int>(3)) << printed; // and so the process is gone
    for (int n = 1; n <= UNITS; ++n) {
        SCOPED_TRACE("unit " + std::to_string(n));
        EXPECT_NE(SummaryRow(printed, n).find("interrupted"), std::string::npos) << printed;
        const record::RecordParse parsed = record::ReadRecordFile(records + "/unit-" + std::to_string(n) + ".jsonl");
        ASSERT_TRUE(parsed.record) << parsed.error;
        ASSERT_TRUE(parsed.record->outcome);
        EXPECT_EQ(parsed.record->outcome->outcome, "interrupted");
    }

    // No port of the updater's is left on the server.
    CChildProcess lsp;
    const std::string ports = m_folder + "/ports.txt";
    ASSERT_TRUE(lsp.Start({"jack_lsp"}, ports));
    ASSERT_EQ(lsp.WaitForExit(EXIT_LIMIT), std::optional<int>(0)) << ReadTextFile(ports);
    const std::string listed = ReadTextFile(ports);
    EXPECT_NE(listed.find("Lumora (3):in"), std::string::npos) << listed; // the list is the server's
    EXPECT_EQ(listed.find("DravoUpdator-"), std::string::npos) << listed;

    // The units stayed up, and none holds a whole update.
    for (int n = 1; n <= UNITS; ++n) {
        EXPECT_EQ(Unit(n).Stop(), std::optional<int>(0));
        EXPECT_EQ(SummaryCount(ReadTextFile(UnitOutput(n)), "finishes"), std::optional<std::uint32_t>(0));
        EXPECT_FALSE(UnitFlashHoldsTheImages(n));
    }
}

TEST_F(AllUnits, AUnitWhoseNumberARunningCopyHoldsIsLeftAlone)
{
    // Held through the very mutex a window holds for its number.
    HANDLE held = ClaimInstance(2);
    ASSERT_NE(held, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {}, {"--exit-after-finish"}}));
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all", "--json"}, true));
    const std::optional<int> code = WaitForCli();
    ReleaseInstance(held);
    const std::string progress = ReadTextFile(m_output);
    const std::string json = ReadTextFile(m_json);
    EXPECT_EQ(code, std::optional<int>(0)) << progress << json;
    EXPECT_NE(progress.find("unit 2: instance 2 is held by a running copy of the updater; skipped"), std::string::npos)
        << progress;
    EXPECT_NE(json.find("\"held\":[2]"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"unit\":2"), std::string::npos) << json;

    for (const int n : {1, 3}) {
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n));
    }
    // Unit 2 never heard a word.
    EXPECT_EQ(Unit(2).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(ReadTextFile(UnitOutput(2)), "identity-requests"), std::optional<std::uint32_t>(0));
}

#ifdef LUMORA_UPDATER_PROGRAM
TEST_F(AllUnits, AWindowHoldingNumber2KeepsUnit2OutOfTheRun)
{
    // Number 1 held here for a moment, so the window comes up as copy 2.
    HANDLE first = ClaimInstance(1);
    ASSERT_NE(first, nullptr);
    CProgramCopy window(LUMORA_UPDATER_PROGRAM, m_folder);
    ASSERT_EQ(window.WaitFor("instance", 60s), std::optional<std::string>("2"));
    ReleaseInstance(first);

    ASSERT_NO_FATAL_FAILURE(StartUnits({{"--exit-after-finish"}, {}, {"--exit-after-finish"}}));
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all"}));
    const std::optional<int> code = WaitForCli();
    const std::string printed = ReadTextFile(m_output);
    EXPECT_EQ(code, std::optional<int>(0)) << printed;
    EXPECT_NE(printed.find("unit 2: instance 2 is held by a running copy of the updater; skipped"), std::string::npos)
        << printed;
    EXPECT_TRUE(SummaryRow(printed, 2).empty()) << printed;
    EXPECT_TRUE(window.Running());

    for (const int n : {1, 3}) {
        EXPECT_EQ(Unit(n).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
        ExpectUpdatedOnce(ReadTextFile(UnitOutput(n)), Dump(n));
    }
    EXPECT_EQ(Unit(2).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(ReadTextFile(UnitOutput(2)), "identity-requests"), std::optional<std::uint32_t>(0));
    EXPECT_TRUE(window.End());
}
#endif

TEST_F(AllUnits, NoUnitFoundSaysSoAndExits2)
{
    ASSERT_NO_FATAL_FAILURE(StartCli({"--all"}));
    EXPECT_EQ(WaitForCli(EXIT_LIMIT), std::optional<int>(2));
    EXPECT_NE(ReadTextFile(m_output).find("No unit was found"), std::string::npos) << ReadTextFile(m_output);
}

TEST_F(AllUnits, ListShowsTheUnitNumberOfEachPort)
{
    ASSERT_NO_FATAL_FAILURE(StartUnits({{}, {}, {}}));
    ASSERT_NO_FATAL_FAILURE(StartCli({"--list"}));
    EXPECT_EQ(WaitForCli(EXIT_LIMIT), std::optional<int>(0));
    const std::string listed = ReadTextFile(m_output);
    for (int n = 1; n <= UNITS; ++n) {
        const std::string port = n == 1 ? "Lumora" : "Lumora \\(" + std::to_string(n) + "\\)";
        const std::regex line("\n  [0-9]+  " + port + "  \\[unit " + std::to_string(n) + "\\]\n");
        EXPECT_TRUE(std::regex_search(listed, line)) << listed;
    }
}

} // namespace
} // namespace dravo::test
