// lumora-sim's command line: what each option sets, and what is refused.
#include "sim/program/sim_options.h"
#include "tests/support/command_line_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo::sim {
namespace {

using Args = std::vector<std::string_view>;

// Parses and records a failure carrying the parser's own error when no options came back, then
// returns default SimOptions so the test goes on and reports its other checks too.
SimOptions Accept(const Args& args)
{
    const SimParse parsed = ParseSimOptions(args);
    EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
    return parsed.options.value_or(SimOptions{});
}

// Pins every value an empty command line gives, so a changed default shows up here.
TEST(SimOptions, DefaultsAreAQuickCooperativeUnitCalledLumora)
{
    const SimOptions options = Accept({});
    EXPECT_EQ(options.name, "Lumora");
    EXPECT_EQ(options.unit.model, 0x64);
    EXPECT_TRUE(options.unit.updateMode);
    EXPECT_TRUE(options.unit.faults.empty());
    EXPECT_EQ(options.unit.timing.bytesPerSecond, 0u);
    EXPECT_EQ(options.unit.timing.replyDelayMs, 0u);
    EXPECT_FALSE(options.stampEqual);
    EXPECT_FALSE(options.dumpPath.has_value());
    EXPECT_FALSE(options.exitAfterFinish);
    EXPECT_FALSE(options.answerNextCycle);
    EXPECT_EQ(options.unit.revision, SIMULATED_UNIT_REVISION);
}

// A real unit's revision bytes instead of the simulated unit's mark.
TEST(SimOptions, LikeRealUnitDropsTheMark)
{
    EXPECT_EQ(Accept({"--like-real-unit"}).unit.revision, REAL_UNIT_REVISION);
    // Repeating the flag is refused, and so is the flag after --replay, as a replay takes no unit
    // settings.
    EXPECT_FALSE(ParseSimOptions(Args{"--like-real-unit", "--like-real-unit"}).options.has_value());
    EXPECT_FALSE(ParseSimOptions(Args{"--replay", "a", "--like-real-unit"}).options.has_value());
}

// Every option that sets something, in one command line, to show none of them overwrites another.
TEST(SimOptions, EachOptionSetsItsPart)
{
    const SimOptions options = Accept({"--name", "Lumora (2)", "--model", "0x62", "--not-in-update-mode",
                                       "--stamp-equal", "--byte-rate", "3125", "--reply-ms", "2", "--erase-ms", "0x10",
                                       "--write-ms", "7", "--dump", "flash.bin", "--exit-after-finish",
                                       "--answer-next-cycle"});
    EXPECT_EQ(options.name, "Lumora (2)");
    EXPECT_EQ(options.unit.model, 0x62);
    EXPECT_FALSE(options.unit.updateMode);
    EXPECT_TRUE(options.stampEqual);
    EXPECT_EQ(options.unit.timing.bytesPerSecond, 3125u);
    EXPECT_EQ(options.unit.timing.replyDelayMs, 2u);
    // The "0x10" given to --erase-ms comes back as 16, so numeric values also take a 0x prefix.
    EXPECT_EQ(options.unit.timing.eraseMsPer4K, 16u);
    EXPECT_EQ(options.unit.timing.writeMsPerChunk, 7u);
    EXPECT_EQ(options.dumpPath, std::optional<std::string>("flash.bin"));
    EXPECT_TRUE(options.exitAfterFinish);
    EXPECT_TRUE(options.answerNextCycle);
}

TEST(SimOptions, FaultsHitTheWriteMessagesTheyName)
{
    // Faults keep command-line order: --drop-reply N makes one Write fault at N with count 1,
    // while --refuse-chunk 10:2 starts at 10 and covers 2 with a status other than OK.
    const SimOptions options = Accept({"--drop-reply", "3", "--refuse-chunk", "10:2", "--drop-reply", "900"});
    ASSERT_EQ(options.unit.faults.size(), 3u);
    const Fault& drop = options.unit.faults[0];
    EXPECT_EQ(drop.kind, MessageKind::Write);
    EXPECT_EQ(drop.action, FaultAction::Drop);
    EXPECT_EQ(drop.first, 3u);
    EXPECT_EQ(drop.count, 1u);
    const Fault& refuse = options.unit.faults[1];
    EXPECT_EQ(refuse.kind, MessageKind::Write);
    EXPECT_EQ(refuse.action, FaultAction::Refuse);
    EXPECT_EQ(refuse.first, 10u);
    EXPECT_EQ(refuse.count, 2u);
    EXPECT_NE(refuse.status, STATUS_OK);
    EXPECT_EQ(options.unit.faults[2].first, 900u);
}

TEST(SimOptions, AReplayTakesItsRecordAndTheProgramsOwnOptions)
{
    // Without --replay there is no replay path.
    EXPECT_FALSE(Accept({}).replayPath.has_value());
    // When its answers leave is a matter of the ports, not of the unit: a replay takes it.
    const SimOptions options = Accept({"--replay", "run.jsonl", "--name", "Lumora (2)", "--dump", "flash.bin",
                                       "--exit-after-finish", "--answer-next-cycle"});
    // The program's own options stay accepted alongside a replay, unlike the unit settings refused
    // below.
    EXPECT_EQ(options.replayPath, std::optional<std::string>("run.jsonl"));
    EXPECT_EQ(options.name, "Lumora (2)");
    EXPECT_TRUE(options.exitAfterFinish);
    EXPECT_TRUE(options.answerNextCycle);
}

TEST(SimOptions, AnAlsaDeviceIsServedByTheNameTheUpdaterListsAndAReplayMayStandThere)
{
    EXPECT_FALSE(Accept({}).alsaDevice.has_value());
    // The device name is kept as given, spaces and parentheses included.
    EXPECT_EQ(Accept({"--alsa", "f_midi (2)"}).alsaDevice, std::optional<std::string>("f_midi (2)"));
    const SimOptions replay = Accept({"--replay", "run.jsonl", "--alsa", "f_midi"});
    EXPECT_EQ(replay.alsaDevice, std::optional<std::string>("f_midi"));
    EXPECT_EQ(replay.replayPath, std::optional<std::string>("run.jsonl"));
}

TEST(SimOptions, TheNthUnitIsNamedAsTheUpdaterListsTheNthDeviceOfOneName)
{
    struct Case {
        Args args;
        const char* client;
    };
    // Unit 1 keeps the plain name; from unit 2 on " (n)" is appended, up to unit 20.
    const Case cases[] = {
        {{"--unit", "1"}, "Lumora"},
        {{"--unit", "2"}, "Lumora (2)"},
        {{"--unit", "20"}, "Lumora (20)"},
        // Either order: the number goes on the name given.
        {{"--unit", "3", "--name", "Pedal"}, "Pedal (3)"},
        {{"--name", "Pedal", "--unit", "3"}, "Pedal (3)"},
        {{"--replay", "run.jsonl", "--unit", "4"}, "Lumora (4)"},
    };
    for (const Case& c : cases) {
        const SimOptions options = Accept(c.args);
        // A failure is tagged with the case's second argument to tell the cases apart.
        EXPECT_EQ(options.name, c.client) << c.args[1];
    }
    // The number names the unit only: each copy keeps the faults it was given.
    EXPECT_EQ(Accept({"--unit", "2", "--refuse-chunk", "5:32"}).unit.faults.size(), 1u);
}

// The words of each refusal, as scripts and people have seen them.
TEST(SimOptions, RefusalsSayWhatIsWrong)
{
    // Each row is a refused command line and the exact error it must give.
    const testing_support::Refusal cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"--name=Lumora"}, "unknown argument: --name=Lumora"},
        {{"--name"}, "--name needs a value"},
        // A repeat is refused before its value is looked for.
        {{"--name", "A", "--name"}, "--name given twice"},
        {{"--model", "0x80"}, "bad value for --model: 0x80"},
        {{"--refuse-chunk", "3:"}, "bad value for --refuse-chunk: 3:"},
        {{"--write-ms", "+3"}, "bad value for --write-ms: +3"},
        // The first option a replay does not take, in name order.
        {{"--replay", "a", "--reply-ms", "5", "--model", "1"},
         "--replay answers as its record says; it takes no --model"},
        {{"--replay", "a", "--drop-reply", "3"}, "--replay answers as its record says; it takes no faults"},
        {{"--name", "A name of thirty-one characters", "--unit", "2"},
         "--name with --unit gives a name longer than 31 characters: A name of thirty-one characters (2)"},
    };
    // The shared check runs the parser over every row of the table.
    testing_support::ExpectRefusals(&ParseSimOptions, cases);
}

// --help is made from the table, and the parser reads every row of it.
TEST(SimOptions, UsageNamesEveryOptionOfTheTable)
{
    // The usage text is checked against the option table that ParseSimOptions reads.
    testing_support::ExpectUsageOfTable(SIM_USAGE, "lumora-sim", SimOptionTable());
    // Each row's name alone must not give an "unknown" error: "--name" alone fails with "needs a
    // value", which still shows the parser knows the row.
    for (const cmdline::Option<SimOptions>& row : SimOptionTable())
        EXPECT_EQ(ParseSimOptions(Args{row.name}).error.find("unknown"), std::string::npos) << row.name;
}

// Command lines that need only be refused with some message, unlike the exact words checked above.
class SimOptionsRefused : public testing::TestWithParam<Args> {};

TEST_P(SimOptionsRefused, WithAReason)
{
    const SimParse parsed = ParseSimOptions(GetParam());
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_FALSE(parsed.error.empty());
}

// Covers names with a colon, a newline, DEL, empty or too long; out-of-range and malformed
// numbers; zero fault positions and counts; repeats; values on flags that take none; unit settings
// beside a replay; and unit numbers outside 1 to 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimOptionsRefused,
    testing::Values(Args{"--bogus"}, Args{"Lumora"}, Args{"--name"}, Args{"--name", ""}, Args{"--name", "Lumora:in"},
                    Args{"--name", "Lu\nmora"}, Args{"--name", "Lumora\x7f"},
                    Args{"--name", "A name much longer than thirty-one"}, Args{"--name", "A", "--name", "B"},
                    Args{"--model", "0x80"}, Args{"--model", "-1"}, Args{"--model", "128"}, Args{"--model", "0x"},
                    Args{"--model", "0x64x"}, Args{"--model", "0x64", "--model", "0x62"}, Args{"--drop-reply", "0"},
                    Args{"--drop-reply", "x"}, Args{"--drop-reply"}, Args{"--refuse-chunk", "3"},
                    Args{"--refuse-chunk", "3:"}, Args{"--refuse-chunk", ":2"}, Args{"--refuse-chunk", "0:1"},
                    Args{"--refuse-chunk", "3:0"}, Args{"--refuse-chunk", "3:2:1"}, Args{"--byte-rate", "99999999999"},
                    Args{"--byte-rate", " 5"}, Args{"--reply-ms", "60001"}, Args{"--erase-ms", ""},
                    Args{"--write-ms", "+3"}, Args{"--dump", ""}, Args{"--dump"}, Args{"--dump", "a", "--dump", "b"},
                    Args{"--stamp-equal", "--stamp-equal"}, Args{"--exit-after-finish", "yes"},
                    Args{"--answer-next-cycle", "--answer-next-cycle"}, Args{"--answer-next-cycle", "1"},
                    Args{"--replay"}, Args{"--replay", ""}, Args{"--replay", "a", "--replay", "b"}, Args{"--alsa"},
                    Args{"--alsa", ""}, Args{"--alsa", "f_midi", "--alsa", "f_midi (2)"},
                    // A replay answers as its record says: nothing sets up a unit beside it.
                    Args{"--replay", "a", "--not-in-update-mode"}, Args{"--model", "0x62", "--replay", "a"},
                    Args{"--replay", "a", "--refuse-chunk", "1:32"}, Args{"--replay", "a", "--drop-reply", "3"},
                    Args{"--replay", "a", "--reply-ms", "5"}, Args{"--stamp-equal", "--replay", "a"},
                    Args{"--unit", "0"}, Args{"--unit", "21"}, Args{"--unit", "two"}, Args{"--unit"},
                    Args{"--unit", "2", "--unit", "3"},
                    // 31 characters fit alone; " (2)" makes the device name too long.
                    Args{"--name", "A name of thirty-one characters", "--unit", "2"}));

} // namespace
} // namespace dravo::sim
