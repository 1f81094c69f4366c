// The terminal front end's parts: its command line, the port choice, the
// progress line and what it prints and reports.
#include "app/cli/cli_options.h"
#include "app/cli/held_port_hint.h"
#include "app/cli/port_choice.h"
#include "app/cli/progress_line.h"
#include "app/cli/terminal_session.h"
#include "app/product/build_notes.h"
#include "res/resource.h"
#include "tests/support/command_line_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace dravo::cli {
namespace {

// One command line, whether it must be accepted, and the options it should yield if so; refused
// cases leave expected at its defaults.
struct ParseCase {
    std::vector<std::string_view> args;
    bool accepted;
    CliOptions expected; // when accepted
};

// The instance defaults to 1, as the empty command line expects from the parser.
CliOptions Named(std::optional<std::string> in, std::optional<std::string> out, int instance = 1)
{
    CliOptions options;
    options.inputName = std::move(in);
    options.outputName = std::move(out);
    options.instance = instance;
    return options;
}

CliOptions Paced()
{
    CliOptions options;
    options.paced = true;
    return options;
}

CliOptions Listing()
{
    CliOptions options;
    options.list = true;
    return options;
}

CliOptions Recording(std::string path, std::optional<std::string> in = std::nullopt)
{
    CliOptions options = Named(std::move(in), std::nullopt);
    options.recordPath = std::move(path);
    return options;
}

CliOptions Versioned(bool help = false)
{
    CliOptions options;
    options.version = true;
    options.help = help;
    return options;
}

// With --all, the --record value is kept in recordPath, the same field a single run keeps its file
// name in.
CliOptions AllUnits(bool json = false, std::optional<std::string> folder = std::nullopt, bool paced = false)
{
    CliOptions options;
    options.all = true;
    options.json = json;
    options.recordPath = std::move(folder);
    options.paced = paced;
    return options;
}

CliOptions Checking(bool all = false, bool json = false)
{
    CliOptions options;
    options.check = true;
    options.all = all;
    options.json = json;
    return options;
}

CliOptions Verifying(bool all = false)
{
    CliOptions options;
    options.verify = true;
    options.all = all;
    return options;
}

CliOptions NotVerifying(bool all = false)
{
    CliOptions options;
    options.noVerify = true;
    options.all = all;
    return options;
}

CliOptions AllowingStandInImages(bool all = false)
{
    CliOptions options;
    options.allowStandInImages = true;
    options.all = all;
    return options;
}

// Names the case by its command line in test lists and failures. No square
// brackets: ctest's discovery leaves a test named with them out of the list
// the labels are set on, and the TSan stage would not run it.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '(';
    for (std::size_t i = 0; i < c.args.size(); ++i)
        *out << (i == 0 ? "" : " ") << '\'' << c.args[i] << '\'';
    *out << (c.accepted ? ") accepted" : ") refused");
}

class CliParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(CliParsing, AcceptsWhatItShouldAndNothingElse)
{
    const ParseCase& c = GetParam();
    const CliParse parsed = ParseCliOptions(c.args);
    // A refusal must leave options empty and give an error; an accepted line has every field
    // compared below.
    ASSERT_EQ(parsed.options.has_value(), c.accepted) << parsed.error;
    if (!c.accepted) {
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    const CliOptions& got = *parsed.options;
    EXPECT_EQ(got.list, c.expected.list);
    EXPECT_EQ(got.help, c.expected.help);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.inputName, c.expected.inputName);
    EXPECT_EQ(got.outputName, c.expected.outputName);
    EXPECT_EQ(got.instance, c.expected.instance);
    EXPECT_EQ(got.paced, c.expected.paced);
    EXPECT_EQ(got.recordPath, c.expected.recordPath);
    EXPECT_EQ(got.all, c.expected.all);
    EXPECT_EQ(got.json, c.expected.json);
    EXPECT_EQ(got.check, c.expected.check);
    EXPECT_EQ(got.allowStandInImages, c.expected.allowStandInImages);
    EXPECT_EQ(got.verify, c.expected.verify);
    EXPECT_EQ(got.noVerify, c.expected.noVerify);
}

// A value after --in or --record is taken as written, even one that looks like an option.
// --instance accepts only 1 to 20, refusing 0, 21, negatives, trailing letters, empty and
// overflowing text. Options may not repeat, except --version. The --in=value form is refused.
// --all excludes --in, --out, --instance and --list; --json needs --all or --check; --verify and
// --no-verify exclude each other and --check.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliParsing,
    testing::Values(
        ParseCase{{}, true, Named(std::nullopt, std::nullopt)}, ParseCase{{"--list"}, true, Listing()},
        ParseCase{{"--in", "Lumora", "--out", "USB Audio Device"}, true, Named("Lumora", "USB Audio Device")},
        ParseCase{{"--out", "Lumora (2)"}, true, Named(std::nullopt, "Lumora (2)")},
        ParseCase{{"--instance", "4"}, true, Named(std::nullopt, std::nullopt, 4)},
        ParseCase{{"--instance", "20", "--in", "--list"}, true, Named("--list", std::nullopt, 20)},
        ParseCase{{"--version"}, true, Versioned()}, ParseCase{{"--version", "--version"}, true, Versioned()},
        ParseCase{{"--help", "--version"}, true, Versioned(true)},
        ParseCase{{"--in", "--version"}, true, Named("--version", std::nullopt)},
        ParseCase{{"--instance", "0"}, false, {}}, ParseCase{{"--instance", "21"}, false, {}},
        ParseCase{{"--instance", "-1"}, false, {}}, ParseCase{{"--instance", "2x"}, false, {}},
        ParseCase{{"--instance", ""}, false, {}}, ParseCase{{"--instance", "99999999999999999999"}, false, {}},
        ParseCase{{"--instance"}, false, {}}, ParseCase{{"--in"}, false, {}}, ParseCase{{"--in", ""}, false, {}},
        ParseCase{{"--in", "A", "--in", "B"}, false, {}}, ParseCase{{"--list", "--list"}, false, {}},
        ParseCase{{"--paced"}, true, Paced()}, ParseCase{{"--paced", "--paced"}, false, {}},
        ParseCase{{"--instance", "2", "--instance", "2"}, false, {}}, ParseCase{{"--bogus"}, false, {}},
        ParseCase{{"Lumora"}, false, {}}, ParseCase{{"--in=Lumora"}, false, {}},
        ParseCase{{"--record", "run.jsonl"}, true, Recording("run.jsonl")},
        // The file name is taken as it is, even one that looks like an option.
        ParseCase{{"--in", "Lumora", "--record", "--list"}, true, Recording("--list", "Lumora")},
        ParseCase{{"--record"}, false, {}}, ParseCase{{"--record", ""}, false, {}},
        ParseCase{{"--record", "a", "--record", "b"}, false, {}}, ParseCase{{"-v"}, false, {}},
        ParseCase{{"--version=1"}, false, {}}, ParseCase{{"--all"}, true, AllUnits()},
        ParseCase{{"--json", "--all"}, true, AllUnits(true)},
        ParseCase{{"--all", "--record", "runs", "--paced", "--json"}, true, AllUnits(true, "runs", true)},
        ParseCase{{"--all", "--all"}, false, {}}, ParseCase{{"--all", "--json", "--json"}, false, {}},
        // Each unit's ports come from its number: none can be named or numbered.
        ParseCase{{"--all", "--in", "Lumora"}, false, {}}, ParseCase{{"--out", "Lumora", "--all"}, false, {}},
        ParseCase{{"--all", "--instance", "2"}, false, {}}, ParseCase{{"--all", "--list"}, false, {}},
        ParseCase{{"--json"}, false, {}}, ParseCase{{"--json", "--list"}, false, {}},
        ParseCase{{"--check"}, true, Checking()}, ParseCase{{"--check", "--json"}, true, Checking(false, true)},
        ParseCase{{"--all", "--check", "--json"}, true, Checking(true, true)},
        ParseCase{{"--check", "--check"}, false, {}}, ParseCase{{"--check", "--list"}, false, {}},
        ParseCase{{"--allow-stand-in-images"}, true, AllowingStandInImages()},
        ParseCase{{"--all", "--allow-stand-in-images"}, true, AllowingStandInImages(true)},
        ParseCase{{"--allow-stand-in-images", "--allow-stand-in-images"}, false, {}},
        ParseCase{{"--verify"}, true, Verifying()}, ParseCase{{"--all", "--verify"}, true, Verifying(true)},
        ParseCase{{"--verify", "--verify"}, false, {}}, ParseCase{{"--verify", "--check"}, false, {}},
        ParseCase{{"--no-verify"}, true, NotVerifying()}, ParseCase{{"--all", "--no-verify"}, true, NotVerifying(true)},
        ParseCase{{"--no-verify", "--verify"}, false, {}}, ParseCase{{"--no-verify", "--check"}, false, {}}));

TEST(CliVersion, NamesTheProgramAndAFourPartVersion)
{
    // Program name, four dot-separated numbers, an optional part in parentheses, then a newline.
    const std::string version = VersionLine("lumora-updater-cli");
    EXPECT_TRUE(std::regex_match(version,
                                 std::regex("lumora-updater-cli [0-9]+(\\.[0-9]+){3}( \\(stand-in [^)]*\\))?\n")))
        << version;
    EXPECT_NE(std::string(CLI_USAGE).find("--version"), std::string::npos);
}

// The words of each refusal, as scripts and people have seen them.
TEST(CliParsing, RefusalsSayWhatIsWrong)
{
    // Each message must match exactly. A second --in with no value reports the missing value
    // rather than the repeat, and a second --instance is reported as given twice before its value
    // is read.
    const testing_support::Refusal cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"--in=Lumora"}, "unknown argument: --in=Lumora"},
        {{"--in"}, "--in needs a value"},
        {{"--in", "A", "--in"}, "--in needs a value"},
        {{"--in", ""}, "--in needs a port name"},
        {{"--out", ""}, "--out needs a port name"},
        {{"--out", "A", "--out", "B"}, "--out given twice"},
        {{"--paced", "--paced"}, "--paced given twice"},
        {{"--instance", "21"}, "--instance takes a number from 1 to 20, not: 21"},
        {{"--instance", "2", "--instance", "x"}, "--instance given twice"},
        {{"--record", ""}, "--record needs a file name"},
        {{"--all", "--instance", "1"},
         "--all finds every unit by its instance number; it takes no --in, --out, --instance or --list"},
        {{"--json"}, "--json goes with --all or --check"},
        {{"--check", "--verify"}, "--check erases and writes nothing, so there is nothing to --verify"},
        {{"--check", "--no-verify"},
         "--check erases and writes nothing, so there is no read-back to skip with --no-verify"},
        {{"--verify", "--no-verify"}, "--verify requires the read-back and --no-verify skips it: give one of them"},
        {{"--list", "--check"}, "--check asks a unit; it takes no --list"},
    };
    testing_support::ExpectRefusals(&ParseCliOptions, cases);
}

// --help is made from the table.
TEST(CliUsage, NamesEveryOptionOfTheTable)
{
    testing_support::ExpectUsageOfTable(CLI_USAGE, "lumora-updater-cli", CliOptionTable());
}

TEST(ChoosePort, ByExactNameOrByPreSelection)
{
    // With no name, the port marked for the instance is chosen: for instance 1 both index 1 and
    // index 2 qualify and the later, 2, wins; instance 3 has no port, giving -1.
    const std::vector<std::string> names{"Synth", "Lumora", "USB Audio Device", "Lumora (2)"};
    EXPECT_EQ(ChoosePort(names, std::string("Synth"), 1), 0);
    EXPECT_EQ(ChoosePort(names, std::string("Lumora (2)"), 1), 3);
    // The exact name wins over the other port that holds it.
    EXPECT_EQ(ChoosePort(names, std::string("Lumora"), 1), 1);
    // The trailing space matches no name exactly and is part of index 3 alone.
    EXPECT_EQ(ChoosePort(names, std::string("Lumora "), 1), 3); // a part of "Lumora (2)" alone
    EXPECT_EQ(ChoosePort(names, std::nullopt, 1), 2);
    EXPECT_EQ(ChoosePort(names, std::nullopt, 2), 3);
    EXPECT_EQ(ChoosePort(names, std::nullopt, 3), -1);
    EXPECT_EQ(ChoosePort({}, std::nullopt, 1), -1);
    // Two ports of one name: the last, as the pre-selection does.
    const std::vector<std::string> twice{"Lumora", "Synth", "Lumora"};
    // Two exact matches: the later, index 2, as the pre-selection would take.
    EXPECT_EQ(ChoosePort(twice, std::string("Lumora"), 1), 2);
}

struct PartCase {
    const char* part;
    std::int32_t index;
    std::vector<std::int32_t> candidates;
};

TEST(ChoosePort, ByAUniquePartInEitherCase)
{
    // As PipeWire's JACK and ALSA list a desktop with two units and a synth.
    const std::vector<std::string> names{"Midi Through", "USB Audio Device",      "Lumora",
                                         "Lumora (2)",   "Synth:midi_playback_1", "Synth:midi_playback_2"};
    // Parts match in either case. A unique match gives its index and no candidates; several give
    // -1 and list every candidate in order; no match, or an empty part, gives -1 and no
    // candidates. ChoosePort must agree with FindNamedPort's index.
    const PartCase cases[] = {
        {"usb", 1, {}},        {"AUDIO device", 1, {}}, {"(2)", 3, {}},          {"through", 0, {}},
        {"playback_2", 5, {}}, {"lumora", -1, {2, 3}}, // no port is named exactly so: both hold it
        {"LUM", -1, {2, 3}},   {"synth:", -1, {4, 5}},  {"i", -1, {0, 1, 4, 5}}, {"Keys", -1, {}},
        {"", -1, {}},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.part);
        const NamedPort found = FindNamedPort(names, c.part);
        EXPECT_EQ(found.index, c.index);
        EXPECT_EQ(found.candidates, c.candidates);
        EXPECT_EQ(ChoosePort(names, std::string(c.part), 1), c.index);
    }
    // Only ASCII letters fold; other bytes (UTF-8 here) are compared as they are.
    const std::vector<std::string> utf8{"\xC3\x9C"
                                        "bungsger\xC3\xA4t",
                                        "Lumora"};
    // The upper-case ASCII letters fold to match while the leading non-ASCII bytes are identical,
    // so this matches; in the next call those bytes differ, so nothing matches.
    EXPECT_EQ(FindNamedPort(utf8, "\xC3\x9C"
                                  "BUNGS")
                  .index,
              0);
    EXPECT_EQ(FindNamedPort(utf8, "\xC3\xBC"
                                  "bungs")
                  .index,
              -1);
    EXPECT_EQ(FindNamedPort(utf8, "GER\xC3\xA4T").index, 0);
}

TEST(ChoosePort, RefusalsSayWhyAndListTheCandidates)
{
    const std::vector<std::string> names{"Lumora", "Lumora (2)", "Synth"};
    // Several candidates are listed in quotes; a name that matches nothing points to --list; with
    // no name and no port for the instance, the refusal gives the number.
    EXPECT_EQ(PortChoiceRefusal("MIDI IN", names, std::string("lum"), 1),
              "More than one MIDI IN port has \"lum\" in its name: \"Lumora\", \"Lumora (2)\"; "
              "give the whole name or more of it.");
    EXPECT_EQ(PortChoiceRefusal("MIDI OUT", names, std::string("Keys"), 1),
              "No MIDI OUT port is named \"Keys\" or has it in its name (see --list).");
    EXPECT_EQ(PortChoiceRefusal("MIDI IN", names, std::nullopt, 3),
              "No MIDI IN port of the unit was found for instance 3 (see --list, or name one).");
    // A device's name cannot rewrite the terminal through the list.
    const std::vector<std::string> hostile{"Lumora\x1b[2J", "Lumora 2"};
    // The escape byte in a listed candidate prints as '?'.
    EXPECT_EQ(PortChoiceRefusal("MIDI IN", hostile, std::string("lumora"), 1),
              "More than one MIDI IN port has \"lumora\" in its name: \"Lumora?[2J\", \"Lumora 2\"; "
              "give the whole name or more of it.");
}

TEST(HeldPortHint, OneLineOnlyWhenAnotherProgramHoldsThePort)
{
    // No text at all when the port is not held; otherwise one line.
    EXPECT_EQ(HeldPortHint(false), "");
    const std::string hint = HeldPortHint(true);
    EXPECT_EQ(hint.find('\n'), std::string::npos);
    EXPECT_NE(hint.find("held by another program"), std::string::npos) << hint;
    EXPECT_NE(hint.find("close that program"), std::string::npos) << hint;
    EXPECT_NE(hint.find("PipeWire"), std::string::npos) << hint;
    EXPECT_NE(hint.find("JACK port"), std::string::npos) << hint;
}

TEST(PrintableName, DefusesControlCharactersAndKeepsOtherBytes)
{
    EXPECT_EQ(PrintableName("Lumora (2)"), "Lumora (2)");
    // ESC, CR, LF and DEL each become '?'; bytes of 0x80 and above pass through unchanged.
    EXPECT_EQ(PrintableName("A\x1b[2JB\r\n\x7f"), "A?[2JB???");
    const std::string sjis{"USB \x83\x49\x81\x5B"};
    EXPECT_EQ(PrintableName(sjis), sjis);
}

struct BarCase {
    std::int32_t low, high, position;
    const char* expected;
};

class ProgressBars : public testing::TestWithParam<BarCase> {};

TEST_P(ProgressBars, ShowThePositionWithinTheRange)
{
    const BarCase& c = GetParam();
    // Every bar here has 10 cells.
    EXPECT_EQ(ProgressBar(c.low, c.high, c.position, 10), c.expected);
}

// 3227648 of 3231744 is 99.87%, shown as 99% with 9 cells, so both round down. Positions below the
// range clamp to 0% and above it to 100%, -100..100 at 0 is 50%, an empty or reversed range gives
// 0%, and the full int32 range is handled without overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBars,
    testing::Values(BarCase{0, 100, 0, "[..........]   0%"}, BarCase{0, 100, 55, "[#####.....]  55%"},
                    BarCase{0, 100, 100, "[##########] 100%"}, BarCase{0, 10, 1, "[#.........]  10%"},
                    // The largest image: far beyond 16 bits, no overflow.
                    BarCase{0, 3231744, 3227648, "[#########.]  99%"},
                    BarCase{0, 3231744, 3231744, "[##########] 100%"}, BarCase{0, 4096, 3231744, "[##########] 100%"},
                    BarCase{0, 100, -5, "[..........]   0%"}, BarCase{-100, 100, 0, "[#####.....]  50%"},
                    BarCase{0, 0, 0, "[..........]   0%"}, BarCase{10, 5, 7, "[..........]   0%"},
                    BarCase{INT32_MIN, INT32_MAX, INT32_MAX, "[##########] 100%"}));

TEST(ProgressLine, KeepsTheBarInPlaceBeforeTheFirstStep)
{
    EXPECT_EQ(ProgressLine("3/9", "[#]  10%", "Erasing Flash memory."), "3/9 [#]  10% Erasing Flash memory.");
    // With no step, four spaces keep the bar in the column it has after "3/9 ", and the space
    // before the status stays even when the status is empty.
    EXPECT_EQ(ProgressLine("", "[#]  10%", ""), "    [#]  10% ");
}

// Everything a terminal session printed, per stream.
class TerminalOutput : public testing::Test {
protected:
    void SetUp() override
    {
        m_out = std::tmpfile();
        m_err = std::tmpfile();
        ASSERT_NE(m_out, nullptr);
        ASSERT_NE(m_err, nullptr);
    }
    void TearDown() override
    {
        std::fclose(m_out);
        std::fclose(m_err);
    }
    static std::string Read(std::FILE* file)
    {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            text += static_cast<char>(c);
        return text;
    }

    std::FILE* m_out = nullptr;
    std::FILE* m_err = nullptr;
};

TEST_F(TerminalOutput, ErrorBoxTextGoesToTheErrorStreamAndFailsTheRun)
{
    // The last argument false says the output is not a terminal.
    CTerminalSession session(m_out, m_err, false);
    session.ShowStep("0/9");
    session.ShowError(IDS_TIMEOUT_ERROR1);
    session.ReturnToIdle();
    session.FinishOutput();
    // The error's text goes to the error stream after "Error: "; Errors keeps the ids in the order
    // they were shown.
    EXPECT_EQ(Read(m_err), "Error: Time out error(1)\n");
    EXPECT_FALSE(session.Completed());
    EXPECT_EQ(session.Errors(), std::vector<int>{IDS_TIMEOUT_ERROR1});
}

// The run's result comes from the update's outcome; a status line that reads
// like completion proves nothing.
TEST_F(TerminalOutput, CompletedOnlyByTheOutcome)
{
    CTerminalSession session(m_out, m_err, false);
    EXPECT_FALSE(session.Completed()); // nothing happened yet
    session.ShowStatus("Version update completed.");
    EXPECT_FALSE(session.Completed());

    UpdateOutcome outcome;
    outcome.result = UpdateResult::Failed;
    outcome.errorText = IDS_TIMEOUT_ERROR2;
    // The outcome is stored on the port session; only a Completed result makes Completed() true.
    session.Ports().StoreOutcome(outcome);
    EXPECT_FALSE(session.Completed());
    outcome.result = UpdateResult::Aborted;
    session.Ports().StoreOutcome(outcome);
    EXPECT_FALSE(session.Completed());
    outcome.result = UpdateResult::Completed;
    session.Ports().StoreOutcome(outcome);
    EXPECT_TRUE(session.Completed());
}

TEST_F(TerminalOutput, PipedOutputPrintsALinePerStepOrStatusChange)
{
    CTerminalSession session(m_out, m_err, false);
    session.ShowStep("1/9");
    session.SetProgressRange(0, 10);
    session.SetProgress(1);
    session.ShowStatus("Erasing Flash memory.");
    session.ShowStatus("Erasing Flash memory.");
    session.SetProgress(10);
    session.ShowStep("2/9");
    session.FinishOutput();
    // The first line comes out at 0% before SetProgress(1). Each status change prints a line at
    // the current progress (1 of 10 fills 3 of 30 cells), the repeated status prints nothing, and
    // the new step prints with the progress and status carried over.
    EXPECT_EQ(Read(m_out), "1/9 [..............................]   0% \n"
                           "1/9 [###...........................]  10% Erasing Flash memory.\n"
                           "2/9 [##############################] 100% Erasing Flash memory.\n");
    EXPECT_EQ(Read(m_err), "");
}

TEST_F(TerminalOutput, TerminalOutputRedrawsInPlaceAndKeepsALinePerStep)
{
    CTerminalSession session(m_out, m_err, true);
    session.ShowStep("1/9");
    session.SetProgress(50);
    session.ShowStep("2/9");
    session.FinishOutput();
    // On a terminal each change rewrites the line from a carriage return; 50 of the default range
    // reads 50% and fills 15 cells. A new step ends the old line with a newline so it stays on
    // screen, and FinishOutput ends the last one.
    EXPECT_EQ(Read(m_out), "\r1/9 [..............................]   0% \x1b[K"
                           "\r1/9 [###############...............]  50% \x1b[K\n"
                           "\r2/9 [###############...............]  50% \x1b[K\n");
}

} // namespace
} // namespace dravo::cli
