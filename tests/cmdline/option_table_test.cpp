// The option table: what each kind of row takes and refuses, and the help
// text made from it.
#include "cmdline/exit_status.h"
#include "cmdline/option_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dravo::cmdline {
namespace {

// The record the toy rows write into; a field no argument names keeps the default shown here, so
// an accepted case compares against a default-built Toy with only the named fields changed, e.g.
// count stays 1 unless --count is given.
struct Toy {
    bool help = false;
    bool quiet = false;
    std::optional<std::string> name{};
    std::uint32_t count = 1;
    std::vector<std::uint32_t> marks{};
};

// A setter returns the empty string to accept and a message to refuse; this one refuses an empty
// value in its own words, using the spelling it was given, so "--name" "" yields "--name needs a
// name" rather than the reader's "needs a value".
std::string SetName(Toy& toy, std::string_view spelling, std::string_view value)
{
    if (value.empty())
        return std::string(spelling) + " needs a name";
    toy.name = std::string(value);
    return {};
}

// The spelling is ignored because the message names --count outright; ParseNumber reads decimal
// here and the range is inclusive, so "99" and "007" (7) pass while "0", "100" and "0x10" are
// refused.
std::string SetCount(Toy& toy, std::string_view, std::string_view value)
{
    const std::optional<std::uint32_t> count = ParseNumber(value, 1, 99);
    if (!count)
        return "--count takes 1 to 99, not: " + std::string(value);
    toy.count = *count;
    return {};
}

// Accepts decimal or 0x/0X hex from 0 to 0xFF and appends each accepted mark, so three --mark
// arguments give three entries in argument order; "0x100" is 256 and is refused.
std::string AddMark(Toy& toy, std::string_view spelling, std::string_view value)
{
    const std::optional<std::uint32_t> mark = ParseNumber(value, 0, 0xFF, Base::DecimalOrHex);
    if (!mark)
        return "bad value for " + std::string(spelling) + ": " + std::string(value);
    toy.marks.push_back(*mark);
    return {};
}

// Row order is the order of the help text; only --mark and --help allow repeats, so a second
// --quiet, --name or --count is refused as "given twice", while "-h --help" is one row used twice
// and accepted.
constexpr Option<Toy> TOY_OPTIONS[] = {
    {.name = "--quiet", .help = "say nothing", .set = SetTrue<&Toy::quiet>},
    {.name = "--name", .value = "NAME", .help = "the name to use", .set = SetName},
    {.name = "--count", .value = "N", .help = "how many, 1 to 99 (default 1)", .set = SetCount},
    {.name = "--mark",
     .value = "BYTE",
     .help = "a byte to mark, decimal or 0x hex (repeatable)",
     .repeat = Repeat::Allowed,
     .set = AddMark},
    {.name = "--help", .alias = "-h", .help = "print this text", .repeat = Repeat::Allowed, .set = SetTrue<&Toy::help>},
};

// The expected Toy is compared only when error is empty; for a refused case it is left default and
// never read.
struct ReadCase {
    std::vector<std::string_view> args{};
    std::string error{}; // empty: accepted
    Toy expected{};      // when accepted
    RepeatCheck order = RepeatCheck::AfterValue;
    Unknown unknown = Unknown::Refused;
};

// Names the case by its command line in test lists and failures (no square
// brackets: ctest's label file reads the names as a CMake list).
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << '{';
    // Quotes every argument and separates them with spaces, so {"--count", "7"} prints as
    // {'--count' '7'} accepted; an empty argument still shows as ''.
    for (std::size_t i = 0; i < c.args.size(); ++i)
        *out << (i == 0 ? "" : " ") << '\'' << c.args[i] << '\'';
    *out << (c.error.empty() ? "} accepted" : "} refused");
}

class OptionReading : public testing::TestWithParam<ReadCase> {};

TEST_P(OptionReading, TakesWhatTheRowsSayAndRefusesWithTheirWords)
{
    const ReadCase& c = GetParam();
    Toy toy;
    // ReadOptions writes into toy as it goes and reports the first refusal in read.error.
    const OptionsRead read = ReadOptions<Toy>(TOY_OPTIONS, c.args, toy, c.order, c.unknown);
    EXPECT_EQ(read.error, c.error);
    // A refused case may have written some fields before the refusal, so the fields are not
    // checked then.
    if (!c.error.empty())
        return;
    EXPECT_EQ(toy.help, c.expected.help);
    EXPECT_EQ(toy.quiet, c.expected.quiet);
    EXPECT_EQ(toy.name, c.expected.name);
    EXPECT_EQ(toy.count, c.expected.count);
    EXPECT_EQ(toy.marks, c.expected.marks);
}

// Cases the rows accept; "--name --quiet" shows that a value is taken verbatim, and "007" reads as
// 7 since leading zeros are allowed.
INSTANTIATE_TEST_SUITE_P(
    Valid, OptionReading,
    testing::Values(ReadCase{{}, "", Toy{}}, ReadCase{{"--quiet"}, "", Toy{.quiet = true}},
                    ReadCase{{"--name", "Lumora", "--count", "7"}, "", Toy{.name = "Lumora", .count = 7}},
                    // A value is the next argument as it is, even one that looks like an option.
                    ReadCase{{"--name", "--quiet"}, "", Toy{.name = "--quiet"}},
                    ReadCase{{"--count", "99"}, "", Toy{.count = 99}},
                    ReadCase{{"--count", "007"}, "", Toy{.count = 7}},
                    ReadCase{{"--mark", "0x7f", "--mark", "3", "--mark", "0X10"}, "", Toy{.marks = {0x7F, 3, 0x10}}},
                    ReadCase{{"-h", "--help"}, "", Toy{.help = true}}));

// With unknown arguments refused, any spelling not exactly a row name or alias is refused with
// that spelling, including the empty string and a bare word such as "Lumora".
INSTANTIATE_TEST_SUITE_P(Unknown, OptionReading,
                         testing::Values(ReadCase{{"--bogus"}, "unknown argument: --bogus"},
                                         ReadCase{{"Lumora"}, "unknown argument: Lumora"},
                                         ReadCase{{""}, "unknown argument: "},
                                         // Whole spellings only: no "=value", no prefixes, no other case.
                                         ReadCase{{"--name=Lumora"}, "unknown argument: --name=Lumora"},
                                         ReadCase{{"--nam", "Lumora"}, "unknown argument: --nam"},
                                         ReadCase{{"--QUIET"}, "unknown argument: --QUIET"},
                                         ReadCase{{"-hh"}, "unknown argument: -hh"},
                                         // A flag takes no value: what follows it is read as an option.
                                         ReadCase{{"--quiet", "yes"}, "unknown argument: yes"},
                                         // Reading stops at the first refusal.
                                         ReadCase{{"--bogus", "--count", "x"}, "unknown argument: --bogus"}));

// Arguments of someone else's (a framework's) are skipped; the rows' own
// refusals stand.
constexpr RepeatCheck AFTER = RepeatCheck::AfterValue;
// Under this setting unknown arguments are skipped one at a time: in "-style fusion --quiet" both
// "-style" and "fusion" are passed over and only --quiet is set.
constexpr Unknown LEFT = Unknown::LeftAlone;
// Skipping unknown arguments does not relax the rows: a repeat, a missing value and a bad number
// are still refused with the same messages as when unknown arguments are refused.
INSTANTIATE_TEST_SUITE_P(
    LeftAlone, OptionReading,
    testing::Values(ReadCase{{"-style", "fusion", "--quiet"}, "", Toy{.quiet = true}, AFTER, LEFT},
                    ReadCase{{"--bogus", "--count", "5", "Lumora"}, "", Toy{.count = 5}, AFTER, LEFT},
                    ReadCase{{"--name=Lumora", "--QUIET"}, "", Toy{}, AFTER, LEFT},
                    // A value is still the next argument, even one no row names.
                    ReadCase{{"--name", "-style"}, "", Toy{.name = "-style"}, AFTER, LEFT},
                    ReadCase{{"--bogus", "--quiet", "--quiet"}, "--quiet given twice", Toy{}, AFTER, LEFT},
                    ReadCase{{"--bogus", "--count"}, "--count needs a value", Toy{}, AFTER, LEFT},
                    ReadCase{{"--count", "x", "--bogus"}, "--count takes 1 to 99, not: x", Toy{}, AFTER, LEFT}));

// "needs a value" comes from the reader when no argument follows the option; an empty argument
// does count as a value and reaches the row's setter.
INSTANTIATE_TEST_SUITE_P(MissingValue, OptionReading,
                         testing::Values(ReadCase{{"--name"}, "--name needs a value"},
                                         ReadCase{{"--quiet", "--count"}, "--count needs a value"},
                                         ReadCase{{"--name", ""}, "--name needs a name"}));

// Decimal reading takes digits only: no sign, no surrounding space, no hex prefix, and a value too
// large for 32 bits is refused rather than wrapped; hex needs at least one valid digit after the
// prefix.
INSTANTIATE_TEST_SUITE_P(BadNumber, OptionReading,
                         testing::Values(ReadCase{{"--count", "x"}, "--count takes 1 to 99, not: x"},
                                         ReadCase{{"--count", "0"}, "--count takes 1 to 99, not: 0"},
                                         ReadCase{{"--count", "100"}, "--count takes 1 to 99, not: 100"},
                                         ReadCase{{"--count", "-1"}, "--count takes 1 to 99, not: -1"},
                                         ReadCase{{"--count", "+3"}, "--count takes 1 to 99, not: +3"},
                                         ReadCase{{"--count", " 5"}, "--count takes 1 to 99, not:  5"},
                                         ReadCase{{"--count", "5 "}, "--count takes 1 to 99, not: 5 "},
                                         ReadCase{{"--count", ""}, "--count takes 1 to 99, not: "},
                                         ReadCase{{"--count", "0x10"}, "--count takes 1 to 99, not: 0x10"},
                                         ReadCase{{"--count", "99999999999999999999"},
                                                  "--count takes 1 to 99, not: 99999999999999999999"},
                                         ReadCase{{"--mark", "0x"}, "bad value for --mark: 0x"},
                                         ReadCase{{"--mark", "0x100"}, "bad value for --mark: 0x100"},
                                         ReadCase{{"--mark", "0xg"}, "bad value for --mark: 0xg"}));

// The order setting decides which refusal wins when both apply: for "--name a --name", AfterValue
// looks for the value first and reports it missing, while BeforeValue reports the repeat; with a
// value present, the repeat is refused before the setter judges it, so "x" is never parsed.
INSTANTIATE_TEST_SUITE_P(
    Repeated, OptionReading,
    testing::Values(ReadCase{{"--quiet", "--quiet"}, "--quiet given twice"},
                    ReadCase{{"--count", "2", "--count", "2"}, "--count given twice"},
                    // The repeat is refused before its value is judged.
                    ReadCase{{"--count", "2", "--count", "x"}, "--count given twice"},
                    ReadCase{{"--name", "a", "--name"}, "--name needs a value", Toy{}, RepeatCheck::AfterValue},
                    ReadCase{{"--name", "a", "--name"}, "--name given twice", Toy{}, RepeatCheck::BeforeValue}));

// given is a set of row names: "-h" is recorded as "--help", and --mark used twice appears once.
TEST(OptionReading, GivenNamesEveryRowUsedByItsName)
{
    Toy toy;
    const std::vector<std::string_view> args{"-h", "--mark", "1", "--mark", "2", "--count", "3"};
    const OptionsRead read = ReadOptions<Toy>(TOY_OPTIONS, args, toy);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.given, (std::set<std::string_view>{"--help", "--mark", "--count"}));
}

// value is nullopt when the text must be refused.
struct NumberCase {
    std::string_view text;
    Base base;
    std::optional<std::uint32_t> value; // within 0 to 0xFFFFFFFF
};

TEST(ParseNumber, WholeNumbersInRangeOnly)
{
    const NumberCase cases[] = {
        {"0", Base::Decimal, 0},
        {"4294967295", Base::Decimal, 0xFFFFFFFFu},
        {"4294967296", Base::Decimal, std::nullopt},
        {"0x10", Base::Decimal, std::nullopt},
        {"0x10", Base::DecimalOrHex, 16},
        {"0XfF", Base::DecimalOrHex, 255},
        {"0xFFFFFFFF", Base::DecimalOrHex, 0xFFFFFFFFu},
        {"0x100000000", Base::DecimalOrHex, std::nullopt},
        {"0x", Base::DecimalOrHex, std::nullopt},
        {"0x-1", Base::DecimalOrHex, std::nullopt},
        {"12", Base::DecimalOrHex, 12},
        {"", Base::Decimal, std::nullopt},
        {"-0", Base::Decimal, std::nullopt},
        {"1e3", Base::Decimal, std::nullopt},
        {"\xef\xbc\x91", Base::Decimal, std::nullopt}, // a full-width digit
    };
    // Each text is read against the full 32-bit range, so only the text and base decide:
    // 4294967295 is the largest accepted, 4294967296 one past it, and hex is accepted only with
    // DecimalOrHex, in either case of prefix and digits.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ParseNumber(c.text, 0, 0xFFFFFFFFu, c.base), c.value);
    }
    // Both bounds are inclusive: 5 fits [5, 5], while 4 and 7 fall just outside [5, 6].
    EXPECT_EQ(ParseNumber("5", 5, 5), std::optional<std::uint32_t>(5));
    EXPECT_EQ(ParseNumber("4", 5, 6), std::nullopt);
    EXPECT_EQ(ParseNumber("7", 5, 6), std::nullopt);
}

TEST(OptionsHelp, ARowALabelWithItsTextWrappedUnderItself)
{
    // With labelWidth 12 the text starts at column 15 (two spaces, twelve, one more); "--count N
    // how many, 1 to 99" ends at 32, and adding " (default 1)" would reach 44, past 40, so it
    // wraps to a line indented to the same column.
    const std::string help = OptionsHelp<Toy>(TOY_OPTIONS, HelpLayout{.labelWidth = 12, .lineWidth = 40});
    EXPECT_EQ(help, "  --quiet      say nothing\n"
                    "  --name NAME  the name to use\n"
                    "  --count N    how many, 1 to 99\n"
                    "               (default 1)\n"
                    "  --mark BYTE  a byte to mark, decimal\n"
                    "               or 0x hex (repeatable)\n"
                    "  -h, --help   print this text\n");
}

TEST(OptionsHelp, ALabelWiderThanItsColumnStandsAlone)
{
    // "--allow-everything" is 18 characters, wider than 8, so the label takes its own line and the
    // text starts on the next, indented 2 + 8 + 1 = 11 spaces.
    EXPECT_EQ(OptionHelp("--allow-everything", "", "", "let all through", HelpLayout{.labelWidth = 8}),
              "  --allow-everything\n"
              "           let all through\n");
    // A word longer than the line keeps a line of its own, and nothing is lost.
    EXPECT_EQ(OptionHelp("--x", "", "", "see /a/very/long/path/name here",
                         HelpLayout{.labelWidth = 4, .lineWidth = 20}),
              "  --x  see\n"
              "       /a/very/long/path/name\n"
              "       here\n");
    // Empty text gives the label alone with no trailing spaces.
    EXPECT_EQ(OptionHelp("--x", "", "", "", HelpLayout{.labelWidth = 4}), "  --x\n");
}

TEST(OptionsHelp, EveryRowAndEveryWordOfItsTextWithinTheWidth)
{
    // Checks that each row appears, with "name VALUE" for rows that take a value, and that every
    // line fits 30 columns without trailing space.
    const std::string help = OptionsHelp<Toy>(TOY_OPTIONS, HelpLayout{.labelWidth = 10, .lineWidth = 30});
    for (const Option<Toy>& row : TOY_OPTIONS) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_NE(help.find(row.name), std::string::npos) << help;
        if (!row.value.empty()) {
            EXPECT_NE(help.find(std::string(row.name) + " " + std::string(row.value)), std::string::npos) << help;
        }
    }
    std::size_t start = 0;
    // Walks the text line by line by newline positions; start ends just past the last newline
    // found.
    for (std::size_t end = help.find('\n'); end != std::string::npos; start = end + 1, end = help.find('\n', start)) {
        const std::string line = help.substr(start, end - start);
        EXPECT_LE(line.size(), 30u) << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
    // If the text ended without a newline, start would stop short of its size.
    EXPECT_EQ(start, help.size()) << "the text ends with a whole line";
}

TEST(ExitStatus, SeveralPartsAddUpToTheWorst)
{
    struct Case {
        // Each case combines a with b and expects combined.
        int a, b, combined;
    };
    // The worst status wins, ranked completed, usage, failed, interrupted; (usage, failed) and
    // (failed, usage) both give failed, so argument order does not matter in these cases.
    const Case cases[] = {
        {EXIT_COMPLETED, EXIT_COMPLETED, EXIT_COMPLETED},
        {EXIT_COMPLETED, EXIT_USAGE, EXIT_USAGE},
        {EXIT_USAGE, EXIT_FAILED, EXIT_FAILED},
        {EXIT_FAILED, EXIT_USAGE, EXIT_FAILED},
        {EXIT_FAILED, EXIT_INTERRUPTED, EXIT_INTERRUPTED},
        {EXIT_INTERRUPTED, EXIT_COMPLETED, EXIT_INTERRUPTED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombinedExitStatus(c.a, c.b), c.combined) << c.a << " " << c.b;
    // The four statuses are distinct and are exactly 0 to 3.
    EXPECT_EQ((std::set<int>{EXIT_COMPLETED, EXIT_FAILED, EXIT_USAGE, EXIT_INTERRUPTED}), (std::set<int>{0, 1, 2, 3}));
}

} // namespace
} // namespace dravo::cmdline
