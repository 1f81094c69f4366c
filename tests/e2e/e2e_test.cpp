// Whole updates through real MIDI ports: the simulated unit runs as its own
// program on the JACK server named by JACK_DEFAULT_SERVER, the updater reaches
// it through our WinMM layer with the 50 ms timer driving the reply handler and
// the worker on its thread in real time. Every wait is bounded.
#include "app/ports/port_names.h"
#include "app/ports/port_selection.h"
#include "record/json_line.h"
#include "protocol/sysex_codec.h"
#include "record/record_reader.h"
#include "res/resource.h"
#include "tests/app_session/recording_session.h"
#include "tests/e2e/flash_check.h"
#include "tests/e2e/sim_units_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/private_jack_server.h"
#include "update/resource_lookup.h"
#include "update/stand_in_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr auto PORTS_LIMIT = 10s;
// A full update takes about a minute: one message per 50 ms tick.
constexpr auto UPDATE_LIMIT = 240s;
constexpr auto EXIT_LIMIT = 10s;
constexpr char UNIT_NAME[] = "Lumora";

class EndToEnd : public SimUnitsTest {
protected:
    EndToEnd()
        : SimUnitsTest(UnitServer::Jack, "lumora-e2e")
    {
    }

    // Starts the unit with `options` and waits until the updater sees its ports.
    void StartUnit(std::vector<std::string> options)
    {
        ASSERT_NO_FATAL_FAILURE(StartSim(1, SimCommand(1, options)));
        WaitForUnit(
            1, Clock::now() + PORTS_LIMIT,
            [&] {
                m_inputIndex = SelectPort(InputPortNames(), 1);
                m_outputIndex = SelectPort(OutputPortNames(), 1);
                return m_inputIndex >= 0 && m_outputIndex >= 0;
            },
            "its ports");
    }

    enum class Answers { OnArrival, OnTick };

    // One update through the ports; what was shown. On the tick alone, as the
    // window runs it, or with answers taken on arrival, as the terminal front end does.
    ShownRecord RunUpdate(Answers answers = Answers::OnArrival)
    {
        CRecordingSession session(&CPortSession::RunUpdateInRealTime);
        if (answers == Answers::OnArrival) {
            EXPECT_TRUE(session.Ports().StartAnswersOnArrival());
        }
        EXPECT_NE(session.Ports().StartPolling(), 0u);
        EXPECT_EQ(session.Ports().Execute(m_outputIndex, m_inputIndex), ExecuteResult::Started);
        const auto start = std::chrono::steady_clock::now();
        const bool ended = session.Ports().WaitForWorker(UPDATE_LIMIT);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RecordProperty("update_seconds", std::to_string(seconds));
        EXPECT_TRUE(ended) << "the update did not end within the limit";
        return session.Shown(); // the session closes and waits for the worker as it goes
    }

    // Starts a unit and the terminal front end with a record, and returns once the
    // record shows the first write.
    void StartCliUntilWrites(CChildProcess& cli, const std::string& output, const std::string& recordPath)
    {
        ASSERT_NO_FATAL_FAILURE(StartUnit({}));
        ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--record", recordPath}, output));
        const auto deadline = std::chrono::steady_clock::now() + UPDATE_LIMIT;
        while (ReadTextFile(recordPath).find("\"kind\":\"write\"") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadTextFile(output);
            ASSERT_FALSE(cli.WaitForExit(0ms).has_value()) << ReadTextFile(output);
            std::this_thread::sleep_for(20ms);
        }
    }

    // The unit's own account of what it received, once it has ended.
    std::string UnitSummary() { return UnitPrinted(1); }

    std::int32_t m_inputIndex = -1;
    std::int32_t m_outputIndex = -1;
};

void ExpectCompleted(const ShownRecord& shown)
{
    EXPECT_TRUE(shown.errors.empty()) << "first error box: " << (shown.errors.empty() ? 0 : shown.errors.front());
    ASSERT_FALSE(shown.statuses.empty());
    EXPECT_EQ(shown.statuses.back(), "Version update completed.");
    EXPECT_EQ(shown.statuses.back(), LoadWindowText(IDS_UPDATE_COMPLETED));
    ASSERT_FALSE(shown.steps.empty());
    EXPECT_EQ(shown.steps.back(), "9/9");
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_FALSE(shown.executeEnabled);
}

TEST_F(EndToEnd, FullUpdateWritesEveryImageIntoTheUnitsFlash)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--exit-after-finish"}));
    // The pre-selection found the unit by its name.
    EXPECT_EQ(InputPortNames().at(static_cast<std::size_t>(m_inputIndex)), UNIT_NAME);
    EXPECT_EQ(OutputPortNames().at(static_cast<std::size_t>(m_outputIndex)), UNIT_NAME);

    const ShownRecord shown = RunUpdate(Answers::OnTick);
    ExpectCompleted(shown);

    // The unit ends by itself once it has answered the finish message.
    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
    const std::string summary = UnitSummary();
    EXPECT_EQ(SummaryCount(summary, "writes"), std::optional<std::uint32_t>(942)) << summary;
    EXPECT_EQ(SummaryCount(summary, "erases"), std::optional<std::uint32_t>(4)) << summary;
    EXPECT_EQ(SummaryCount(summary, "finishes"), std::optional<std::uint32_t>(1)) << summary;
    EXPECT_EQ(SummaryCount(summary, "malformed"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_EQ(SummaryCount(summary, "garbage-bytes"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));
}

TEST_F(EndToEnd, DroppedReplyAndRefusedChunkAreRetriedAndTheUpdateCompletes)
{
    // No answer to the 3rd write (a 1 s time-out, then the chunk again, and
    // the three chunks of its stretch written again at the checkpoint: the
    // missing answer may have been stood in for), and the 10th write refused
    // twice (two more sends of that chunk).
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--drop-reply", "3", "--refuse-chunk", "10:2"}));
    const ShownRecord shown = RunUpdate();
    ExpectCompleted(shown);

    // Stopped the way a user stops it: the flash is written on the way out.
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    const std::string summary = UnitSummary();
    EXPECT_EQ(SummaryCount(summary, "writes"), std::optional<std::uint32_t>(942 + 1 + 3 + 2)) << summary;
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));
}

// A unit behind a USB driver or another program answers a JACK cycle after the
// message; the faults' recoveries work on that timing as well.
TEST_F(EndToEnd, UpdateOfAUnitThatAnswersACycleLaterWritesEveryImage)
{
    struct Case {
        std::vector<std::string> options;
        std::uint32_t writes;
    };
    const Case cases[] = {
        {{"--answer-next-cycle"}, 942},
        // As in the test of faults above: the lost answer's stretch of three written
        // again and the lost chunk once more; the refused chunk twice more.
        {{"--answer-next-cycle", "--drop-reply", "3", "--refuse-chunk", "10:2"}, 942 + 1 + 3 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        ASSERT_NO_FATAL_FAILURE(StartUnit(c.options));
        ExpectCompleted(RunUpdate());
        EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
        const std::string summary = UnitSummary();
        EXPECT_EQ(SummaryCount(summary, "writes"), std::optional<std::uint32_t>(c.writes)) << summary;
        EXPECT_EQ(SummaryCount(summary, "malformed"), std::optional<std::uint32_t>(0)) << summary;
        EXPECT_TRUE(UnitFlashHoldsTheImages(1));
    }
}

TEST_F(EndToEnd, TerminalFrontEndRunsAnUpdate)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--exit-after-finish"}));
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH}, output, {StateHome()}));
    const std::optional<int> code = cli.WaitForExit(UPDATE_LIMIT);
    const std::string printed = ReadTextFile(output);
    EXPECT_EQ(code, std::optional<int>(0)) << printed;
    EXPECT_NE(printed.find("Version update completed."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
    // Kept without being asked for, in the state folder; not named after a success.
    EXPECT_EQ(printed.find("The record of this update"), std::string::npos) << printed;
    const std::vector<std::string> records = StateRecords();
    ASSERT_EQ(records.size(), 1u);
    const record::RecordParse parsed = record::ReadRecordFile(records[0]);
    ASSERT_TRUE(parsed.record && parsed.record->outcome) << parsed.error;
    EXPECT_EQ(parsed.record->outcome->outcome, "completed");
    // Read back by default, and said so in the last lines and the record.
    EXPECT_NE(printed.find("The flash was read back before the finish"), std::string::npos) << printed;
    EXPECT_NE(ReadTextFile(records[0]).find("\"readBack\":\"equal\""), std::string::npos);

    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));
}

TEST_F(EndToEnd, TerminalFrontEndReportsAUnitOutsideUpdateMode)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--not-in-update-mode"}));
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--in", UNIT_NAME, "--out", UNIT_NAME}, output, {StateHome()}));
    const std::optional<int> code = cli.WaitForExit(UPDATE_LIMIT);
    const std::string printed = ReadTextFile(output);
    EXPECT_EQ(code, std::optional<int>(1)) << printed;
    EXPECT_NE(printed.find("Error: Please set the Version update mode."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Version update completed."), std::string::npos) << printed;
    // The guidance the window's box shows too, and the record that names the failure.
    EXPECT_NE(printed.find("Nothing on the unit was erased or written yet"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Put the unit into its version-update mode"), std::string::npos) << printed;
    const std::vector<std::string> records = StateRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(printed.find("The record of this update: " + records[0] + "\n"), std::string::npos) << printed;
    const record::RecordParse parsed = record::ReadRecordFile(records[0]);
    ASSERT_TRUE(parsed.record && parsed.record->outcome) << parsed.error;
    EXPECT_EQ(parsed.record->outcome->outcome, "failed");
    EXPECT_EQ(parsed.record->outcome->error, "Please set the Version update mode.");

    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    const std::string summary = UnitSummary();
    EXPECT_EQ(SummaryCount(summary, "writes"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_EQ(SummaryCount(summary, "erases"), std::optional<std::uint32_t>(0)) << summary;
}

// A unit that answers like a real one: a build with the stand-in images checks
// and refuses it before anything is erased, and updates it only with the override.
TEST_F(EndToEnd, StandInImagesGoToARealLikeUnitOnlyWithTheOverride)
{
    if (!BuildHasStandInImages())
        GTEST_SKIP() << "built with the maker's images";
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--like-real-unit", "--exit-after-finish"}));
    struct Run {
        std::vector<std::string> argv;
        int code;
        const char* says;
    };
    const Run refused[] = {
        {{LUMORA_CLI_PATH, "--check"}, 2, "this build may update: no"},
        {{LUMORA_CLI_PATH}, 2, "stand-in firmware images"},
    };
    for (const Run& run : refused) {
        CChildProcess cli;
        const std::string output = m_folder + "/cli.txt";
        ASSERT_TRUE(cli.Start(run.argv, output));
        const std::optional<int> code = cli.WaitForExit(UPDATE_LIMIT);
        const std::string printed = ReadTextFile(output);
        EXPECT_EQ(code, std::optional<int>(run.code)) << printed;
        EXPECT_NE(printed.find(run.says), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Version update completed."), std::string::npos) << printed;
    }

    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--allow-stand-in-images"}, output));
    const std::optional<int> code = cli.WaitForExit(UPDATE_LIMIT);
    EXPECT_EQ(code, std::optional<int>(0)) << ReadTextFile(output);
    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
    const std::string summary = UnitSummary();
    // The refused runs erased nothing: the unit saw the four erases of one update.
    EXPECT_EQ(SummaryCount(summary, "erases"), std::optional<std::uint32_t>(4)) << summary;
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));
}

TEST_F(EndToEnd, TerminalFrontEndRefusesWhenNoPortMatches)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({}));
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    // Instance 2 looks for "Lumora (2)", which is not there.
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--instance", "2"}, output));
    const std::optional<int> code = cli.WaitForExit(EXIT_LIMIT);
    EXPECT_EQ(code, std::optional<int>(2)) << ReadTextFile(output);
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(UnitSummary(), "identity-requests"), std::optional<std::uint32_t>(0));
}

TEST_F(EndToEnd, SecondCopyTalksToTheUnitNumberedForIt)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({}));
    // A second unit, named as a second copy of the updater expects, and not in update mode.
    ASSERT_NO_FATAL_FAILURE(StartSim(2, {LUMORA_SIM_PATH, "--name", "Lumora (2)", "--not-in-update-mode"}));
    ASSERT_NO_FATAL_FAILURE(WaitForUnit(
        2, Clock::now() + PORTS_LIMIT,
        [] { return SelectPort(InputPortNames(), 2) >= 0 && SelectPort(OutputPortNames(), 2) >= 0; }, "its ports"));
    const std::vector<std::string> inputs = InputPortNames();
    EXPECT_EQ(inputs.at(static_cast<std::size_t>(SelectPort(inputs, 1))), "Lumora");
    EXPECT_EQ(inputs.at(static_cast<std::size_t>(SelectPort(inputs, 2))), "Lumora (2)");

    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--instance", "2"}, output));
    EXPECT_EQ(cli.WaitForExit(UPDATE_LIMIT), std::optional<int>(1)) << ReadTextFile(output);
    EXPECT_NE(ReadTextFile(output).find("Error: Please set the Version update mode."), std::string::npos)
        << ReadTextFile(output);

    // Only the second unit was spoken to.
    EXPECT_EQ(Unit(2).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(UnitPrinted(2), "mode-queries"), std::optional<std::uint32_t>(1));
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(UnitSummary(), "identity-requests"), std::optional<std::uint32_t>(0));
}

TEST_F(EndToEnd, UnitEndsWhenItsServerGoesAwayAndKeepsItsFlash)
{
    // A server of this test's own, so the one the other tests share stays up.
    CPrivateJackServer jackd("lumora-e2e", m_folder + "/jackd.txt");
    ASSERT_TRUE(jackd.ready()) << jackd.attempts();
    const std::string& server = jackd.name();
    ASSERT_NO_FATAL_FAILURE(StartSim(1, SimCommand(1, {}), {"JACK_DEFAULT_SERVER=" + server}));
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady(1, Clock::now() + PORTS_LIMIT));

    jackd.Stop();
    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(1)) << UnitSummary();
    EXPECT_NE(UnitSummary().find("went away"), std::string::npos) << UnitSummary();
    const std::vector<std::uint8_t> flash = ReadFlashDump(Dump(1));
    EXPECT_EQ(flash.size(), UNIT_FLASH_SIZE);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// A record as the terminal front end wrote it; fails the test when it does not parse.
record::Record ReadRecord(const std::string& path)
{
    const record::RecordParse parsed = record::ReadRecordFile(path);
    EXPECT_TRUE(parsed.record) << parsed.error;
    return parsed.record.value_or(record::Record{});
}

// The lines the terminal front end printed as error boxes.
std::vector<std::string> ErrorLines(const std::string& printed)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while ((at = printed.find("Error: ", at)) != std::string::npos) {
        const std::size_t end = printed.find('\n', at);
        lines.push_back(printed.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at += 7;
    }
    return lines;
}

// Runs the terminal front end against the unit named Lumora, keeping a record.
struct CliRun {
    std::optional<int> code;
    std::string printed;
};

CliRun RunCli(const std::string& folder, const std::string& name, const std::string& recordPath,
              const std::vector<std::string>& options = {})
{
    CChildProcess cli;
    const std::string output = folder + "/" + name + ".txt";
    std::vector<std::string> argv{LUMORA_CLI_PATH, "--in", UNIT_NAME, "--out", UNIT_NAME, "--record", recordPath};
    argv.insert(argv.end(), options.begin(), options.end());
    EXPECT_TRUE(cli.Start(argv, output));
    CliRun run;
    run.code = cli.WaitForExit(UPDATE_LIMIT);
    run.printed = ReadTextFile(output);
    return run;
}

TEST_F(EndToEnd, RecordOfACompletedUpdateHoldsEveryMessageAndNoImageData)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--exit-after-finish"}));
    const std::string recordPath = m_folder + "/record.jsonl";
    const CliRun run = RunCli(m_folder, "cli", recordPath);
    ASSERT_EQ(run.code, std::optional<int>(0)) << run.printed;
    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(0));
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));

    const record::Record record = ReadRecord(recordPath);
    ASSERT_TRUE(record.outcome);
    EXPECT_EQ(record.outcome->outcome, "completed");
    EXPECT_EQ(record.outcome->error, "");

    // The updater's messages, runs of one kind folded: the whole conversation in order.
    std::vector<std::string> sentKinds;
    std::size_t sent = 0;
    std::size_t received = 0;
    std::uint64_t lastMs = 0;
    for (const record::RecordedMessage& message : record.messages) {
        EXPECT_GE(message.ms, lastMs);
        lastMs = message.ms;
        if (message.direction == record::Direction::Received) {
            ++received;
            continue;
        }
        ++sent;
        const std::string kind(record::KindName(message.kind));
        if (sentKinds.empty() || sentKinds.back() != kind)
            sentKinds.push_back(kind);
    }
    ASSERT_FALSE(record.messages.empty());
    EXPECT_EQ(record.messages.front().direction, record::Direction::Sent);
    EXPECT_EQ(record.messages.front().kind, record::DecodedKind::IdentityRequest);
    ASSERT_GE(sentKinds.size(), 4u);
    EXPECT_EQ(sentKinds[0], "identity-request");
    EXPECT_EQ(sentKinds[1], "mode-query");
    EXPECT_EQ(sentKinds.back(), "finish");
    // Every message of this unit was answered once: as many answers as messages.
    EXPECT_EQ(received, sent);

    // Each write line, field by field: header, length and checksum, never the data.
    std::ifstream file(recordPath);
    std::string line;
    std::uint32_t writes = 0;
    std::uint32_t erases = 0;
    std::set<std::int64_t> writeAddresses;
    while (std::getline(file, line)) {
        record::JsonObject object;
        std::string error;
        ASSERT_TRUE(record::ParseJsonObject(line, object, error)) << error;
        if (!object.contains("kind") || object.at("dir").text != "sent")
            continue;
        erases += object.at("kind").text == "erase";
        if (object.at("kind").text != "write")
            continue;
        ++writes;
        writeAddresses.insert(object.at("address").integer);
        EXPECT_FALSE(object.contains("bytes")) << line;
        EXPECT_EQ(object.at("head").text.size(), 24u) << line;
        EXPECT_TRUE(object.at("checksum_ok").boolean) << line;
        EXPECT_EQ(object.at("checksum").text.size(), 8u) << line;
        const std::int64_t count = object.at("count").integer;
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 4096);
        EXPECT_EQ(object.at("length").integer, PackedLength(static_cast<std::uint32_t>(count)) + 18) << line;
        EXPECT_LT(line.size(), 300u) << line;
    }
    // Each of the 942 chunks, and as many writes as the unit counted (a resend
    // after a time-out on a loaded machine is in both).
    EXPECT_EQ(writeAddresses.size(), 942u);
    EXPECT_EQ(std::optional<std::uint32_t>(writes), SummaryCount(UnitSummary(), "writes")) << UnitSummary();
    EXPECT_EQ(std::optional<std::uint32_t>(erases), SummaryCount(UnitSummary(), "erases")) << UnitSummary();
    EXPECT_EQ(erases, 4u);
}

struct ReplayCase {
    const char* name;
    std::vector<std::string> fault;
    const char* errorLine;
};

class RecordAndReplay : public EndToEnd, public testing::WithParamInterface<ReplayCase> {};

TEST_P(RecordAndReplay, AReplayOfAFailedRunEndsTheSameWay)
{
    const ReplayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartUnit(c.fault));
    const std::string firstRecord = m_folder + "/first.jsonl";
    const CliRun first = RunCli(m_folder, "first", firstRecord);
    EXPECT_EQ(first.code, std::optional<int>(1)) << first.printed;
    ASSERT_EQ(ErrorLines(first.printed), std::vector<std::string>{c.errorLine}) << first.printed;
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    // The failure is real: the images are not in the unit.
    EXPECT_FALSE(UnitFlashHoldsTheImages(1));
    const record::Record recorded = ReadRecord(firstRecord);
    ASSERT_TRUE(recorded.outcome);
    EXPECT_EQ(recorded.outcome->outcome, "failed");
    EXPECT_EQ("Error: " + recorded.outcome->error, c.errorLine);

    const std::vector<std::uint8_t> recordedFlash = ReadFlashDump(Dump(1));
    ASSERT_EQ(recordedFlash.size(), UNIT_FLASH_SIZE);

    // The same updater against the recorded unit, played back.
    std::filesystem::remove(Dump(1));
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--replay", firstRecord}));
    const std::string secondRecord = m_folder + "/second.jsonl";
    const CliRun second = RunCli(m_folder, "second", secondRecord);
    EXPECT_EQ(second.code, first.code) << second.printed;
    EXPECT_EQ(ErrorLines(second.printed), ErrorLines(first.printed)) << second.printed;
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));

    const std::string unit = UnitSummary();
    EXPECT_EQ(unit.find("replay:"), std::string::npos) << "the updater strayed from the record:\n" << unit;
    EXPECT_NE(unit.find("departures=0 unplayed=0"), std::string::npos) << unit;
    // The flash the replay's erases and writes built is the recorded unit's.
    EXPECT_TRUE(ReadFlashDump(Dump(1)) == recordedFlash) << "the replay's flash differs from the recorded unit's";

    const record::Record replayed = ReadRecord(secondRecord);
    ASSERT_TRUE(replayed.outcome);
    EXPECT_EQ(replayed.outcome->outcome, recorded.outcome->outcome);
    EXPECT_EQ(replayed.outcome->error, recorded.outcome->error);
    // Message for message, the same conversation.
    ASSERT_EQ(replayed.messages.size(), recorded.messages.size());
    for (std::size_t i = 0; i < recorded.messages.size(); ++i) {
        EXPECT_EQ(replayed.messages[i].direction, recorded.messages[i].direction) << i;
        EXPECT_EQ(replayed.messages[i].kind, recorded.messages[i].kind) << i;
        EXPECT_EQ(replayed.messages[i].bytes, recorded.messages[i].bytes) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordAndReplay,
    testing::Values(
        ReplayCase{"NotInUpdateMode", {"--not-in-update-mode"}, "Error: Please set the Version update mode."},
        // The first chunk refused as often as the updater sends it.
        ReplayCase{"ChunkRefused32Times", {"--refuse-chunk", "1:32"}, "Error: Transfer error occurred."}),
    [](const testing::TestParamInfo<ReplayCase>& param) { return std::string(param.param.name); });

struct ElsewhereReplayCase {
    const char* name;
    std::vector<std::string> fault;
    // The second update's own options: --paced takes answers on the 50 ms tick,
    // so its checkpoints, spaced by measured time, fall at other chunks.
    std::vector<std::string> replayOptions;
    bool checkpointsElsewhere = false;
    const char* errorLine = nullptr; // none: the update completes
};

class RecordAndReplayElsewhere : public EndToEnd, public testing::WithParamInterface<ElsewhereReplayCase> {};

TEST_P(RecordAndReplayElsewhere, AReplayEndsAsTheRecordedRunWithTheSameFlash)
{
    const ElsewhereReplayCase& c = GetParam();
    const int code = c.errorLine == nullptr ? 0 : 1;
    const std::vector<std::string> errors = c.errorLine == nullptr ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.errorLine};
    ASSERT_NO_FATAL_FAILURE(StartUnit(c.fault));
    const std::string firstRecord = m_folder + "/first.jsonl";
    const CliRun first = RunCli(m_folder, "first", firstRecord);
    ASSERT_EQ(first.code, std::optional<int>(code)) << first.printed;
    ASSERT_EQ(ErrorLines(first.printed), errors) << first.printed;
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    EXPECT_EQ(static_cast<bool>(UnitFlashHoldsTheImages(1)), c.errorLine == nullptr);
    const std::vector<std::uint8_t> recordedFlash = ReadFlashDump(Dump(1));
    ASSERT_EQ(recordedFlash.size(), UNIT_FLASH_SIZE);
    const record::Record recorded = ReadRecord(firstRecord);
    ASSERT_TRUE(recorded.outcome);
    EXPECT_EQ(recorded.outcome->outcome, c.errorLine == nullptr ? "completed" : "failed");

    std::filesystem::remove(Dump(1));
    ASSERT_NO_FATAL_FAILURE(StartUnit({"--replay", firstRecord}));
    const std::string secondRecord = m_folder + "/second.jsonl";
    const CliRun second = RunCli(m_folder, "second", secondRecord, c.replayOptions);
    EXPECT_EQ(second.code, first.code) << second.printed;
    EXPECT_EQ(ErrorLines(second.printed), errors) << second.printed;
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    const std::string unit = UnitSummary();
    const std::size_t summaryAt = unit.find("lumora-sim: replayed");
    ASSERT_NE(summaryAt, std::string::npos) << unit;
    RecordProperty("replay_summary", unit.substr(summaryAt, unit.find('\n', summaryAt) - summaryAt));
    // The flash the recorded answers let the replay's erases and writes build
    // is the recorded unit's: the images after a completed run.
    const std::vector<std::uint8_t> replayFlash = ReadFlashDump(Dump(1));
    EXPECT_TRUE(replayFlash == recordedFlash) << "the replay's flash differs from the recorded unit's";
    EXPECT_EQ(static_cast<bool>(FlashHoldsTheImages(replayFlash)), c.errorLine == nullptr);

    const record::Record replayed = ReadRecord(secondRecord);
    ASSERT_TRUE(replayed.outcome);
    EXPECT_EQ(replayed.outcome->outcome, recorded.outcome->outcome);
    EXPECT_EQ(replayed.outcome->error, recorded.outcome->error);
    // The refused and the unanswered writes were met again: at least as many
    // writes as recorded went out.
    auto writes = [](const record::Record& r) {
        return std::count_if(r.messages.begin(), r.messages.end(), [](const record::RecordedMessage& m) {
            return m.direction == record::Direction::Sent && m.kind == record::DecodedKind::Write;
        });
    };
    EXPECT_GE(writes(replayed), writes(recorded));
    // Every departure is said, with its kind and address, on stderr and after the summary.
    const std::regex departures("departures=([0-9]+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(unit, match, departures)) << unit;
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = unit.find("lumora-sim: replay: departed: ", at)) != std::string::npos; ++at)
        ++listed;
    EXPECT_EQ(listed, 2 * std::stoul(match[1].str())) << unit;
    if (c.checkpointsElsewhere) {
        EXPECT_GT(listed, 0u) << "the second update sent every checkpoint where the first did:\n" << unit;
        // Each message the record has no answer for got the unit model's answer from the replay's flash.
        for (std::size_t at = 0; (at = unit.find("departed: ", at)) != std::string::npos; ++at) {
            const std::string line = unit.substr(at, unit.find('\n', at) - at);
            EXPECT_NE(line.find("answered from the flash"), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecordAndReplayElsewhere,
                         testing::Values(
                             // Refused three times, then taken: the replay refuses it as often.
                             ElsewhereReplayCase{"RefusedChunk", {"--refuse-chunk", "40:3"}, {}},
                             // A slow unit that refuses a chunk and loses a write's answer, replayed
                             // against the updater taking answers on the tick.
                             ElsewhereReplayCase{"SlowUnitRefusedChunkAndLostAnswerReplayedPaced",
                                                 {"--write-ms", "4", "--refuse-chunk", "40:3", "--drop-reply", "300"},
                                                 {"--paced"},
                                                 true},
                             // A chunk well into the writing refused as often as the updater sends
                             // it: the replay fails there too, with the same chunks written before.
                             ElsewhereReplayCase{"SlowUnitChunkRefusedToTheEndReplayedPaced",
                                                 {"--write-ms", "4", "--refuse-chunk", "200:32"},
                                                 {"--paced"},
                                                 true,
                                                 "Error: Transfer error occurred."}),
                         [](const testing::TestParamInfo<ElsewhereReplayCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(EndToEnd, TerminalFrontEndRefusesARecordItCannotWriteBeforeSpeakingToTheUnit)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit({}));
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    const std::string unwritable = m_folder + "/no-such-folder/record.jsonl";
    ASSERT_TRUE(cli.Start({LUMORA_CLI_PATH, "--record", unwritable}, output));
    EXPECT_EQ(cli.WaitForExit(EXIT_LIMIT), std::optional<int>(2)) << ReadTextFile(output);
    EXPECT_NE(ReadTextFile(output).find("Cannot write the record to"), std::string::npos) << ReadTextFile(output);
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
    EXPECT_EQ(SummaryCount(UnitSummary(), "identity-requests"), std::optional<std::uint32_t>(0));
}

TEST_F(EndToEnd, AnInterruptedUpdateEndsItsRecordSaying)
{
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    const std::string recordPath = m_folder + "/record.jsonl";
    // Stopped once the writes have begun, as a user's Ctrl-C would.
    ASSERT_NO_FATAL_FAILURE(StartCliUntilWrites(cli, output, recordPath));
    EXPECT_EQ(cli.Stop(), std::optional<int>(3)) << ReadTextFile(output);
    const record::Record record = ReadRecord(recordPath);
    ASSERT_TRUE(record.outcome);
    EXPECT_EQ(record.outcome->outcome, "interrupted");
    EXPECT_EQ(record.outcome->error, "");
    EXPECT_EQ(Unit(1).Stop(), std::optional<int>(0));
}

// A unit that vanishes mid-update (its program killed, so its JACK client and ports
// go with it) is reported within 5 s with its own text, not after the write time-outs.
TEST_F(EndToEnd, UnitKilledMidUpdateIsReportedAsDisconnectedWithinFiveSeconds)
{
    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    const std::string recordPath = m_folder + "/record.jsonl";
    ASSERT_NO_FATAL_FAILURE(StartCliUntilWrites(cli, output, recordPath));
    const auto killedAt = std::chrono::steady_clock::now();
    Unit(1).Kill();
    const std::string lost = "Error: " + LoadWindowText(IDS_DEVICE_LOST);
    while (ReadTextFile(output).find(lost) == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now() - killedAt, 5s) << "not reported within 5 s:\n"
                                                                   << ReadTextFile(output);
        std::this_thread::sleep_for(20ms);
    }
    // Closing its JACK clients waits for the server to be done with the dead one.
    const std::optional<int> code = cli.WaitForExit(EXIT_LIMIT);
    const std::string printed = ReadTextFile(output);
    EXPECT_EQ(code, std::optional<int>(1)) << printed;
    EXPECT_EQ(printed.find("Version update completed."), std::string::npos) << printed;
    const record::Record record = ReadRecord(recordPath);
    ASSERT_TRUE(record.outcome);
    EXPECT_EQ(record.outcome->outcome, "failed");
    EXPECT_EQ(record.outcome->error, LoadWindowText(IDS_DEVICE_LOST));
}

TEST_F(EndToEnd, ReplayRefusesABrokenRecordWithItsLineNumber)
{
    const std::string broken = m_folder + "/broken.jsonl";
    std::ofstream(broken) << "{\"ms\":1,\"dir\":\"sent\",\"kind\":\"finish\",\"bytes\":\"f052006404f7\"}\n"
                          << "{\"ms\":2,\"dir\":\"received\",\"kind\":\"status-reply\",\"bytes\":\"f0520\"}\n";
    ASSERT_NO_FATAL_FAILURE(StartSim(1, {LUMORA_SIM_PATH, "--replay", broken}));
    EXPECT_EQ(Unit(1).WaitForExit(EXIT_LIMIT), std::optional<int>(2)) << UnitSummary();
    EXPECT_NE(UnitSummary().find("line 2: "), std::string::npos) << UnitSummary();
}

} // namespace
} // namespace dravo::test
