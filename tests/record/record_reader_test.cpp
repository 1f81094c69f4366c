// Reading a record back: every line that is not what a record writes is refused
// with its number, and nothing after an outcome line is taken.
#include "record/record_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dravo::record {
namespace {

// A sent message as the writer produces it, with its whole message as lower-case hex.
constexpr char SENT[] = R"j({"ms":10,"dir":"sent","kind":"identity-request","length":6,"bytes":"f07e000601f7"})j";
// Its bytes are upper-case hex; the test requires the reader to take either case of digit.
constexpr char RECEIVED[] =
    R"j({"ms":35,"dir":"received","kind":"status-reply","model":100,"status":11,"bytes":"F0520064000BF7"})j";
// A write kept by its head alone: the length says 4700, but only 12 bytes are present.
constexpr char WRITE[] = R"j({"ms":40,"dir":"sent","kind":"write","length":4700,"head":"f05200640200000000000020"})j";
constexpr char OUTCOME[] = R"j({"ms":50,"outcome":"failed","error":"Time out error(1)"})j";

// Ends every line with a newline, the last one included.
std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

TEST(RecordReader, TakesMessagesAndTheOutcome)
{
    const RecordParse parsed = ParseRecord(Lines({SENT, RECEIVED, WRITE, OUTCOME}));
    ASSERT_TRUE(parsed.record) << parsed.error;
    const Record& record = *parsed.record;
    ASSERT_EQ(record.messages.size(), 3u);
    // The hex text is turned back into the message's bytes.
    EXPECT_EQ(record.messages[0].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
    EXPECT_EQ(record.messages[1].ms, 35u);
    EXPECT_EQ(record.messages[1].direction, Direction::Received);
    EXPECT_EQ(record.messages[1].bytes, (std::vector<std::uint8_t>{0xF0, 0x52, 0x00, 0x64, 0x00, 0x0B, 0xF7}));
    // The write line that carries a head instead of bytes reads back as shortened.
    EXPECT_TRUE(record.messages[2].shortened);
    ASSERT_TRUE(record.outcome);
    EXPECT_EQ(record.outcome->error, "Time out error(1)");
}

TEST(RecordReader, AShortenedWriteKeepsTheChecksumItsLineCarries)
{
    const RecordParse parsed = ParseRecord(Lines(
        {WRITE,
         R"j({"ms":41,"dir":"sent","kind":"write","checksum":"8badf00d","length":4700,"head":"f05200640200000000000020"})j",
         R"j({"ms":42,"dir":"sent","kind":"finish","checksum":"zz","bytes":"f052006404f7"})j"}));
    ASSERT_TRUE(parsed.record) << parsed.error;
    ASSERT_EQ(parsed.record->messages.size(), 3u);
    // The first write line has no checksum key, so no checksum is read for it.
    EXPECT_FALSE(parsed.record->messages[0].checksum.has_value());
    // Eight hex digits read as one 32-bit value.
    EXPECT_EQ(parsed.record->messages[1].checksum, std::optional<std::uint32_t>(0x8BADF00D));
    // Only a write recorded by its head stands on its checksum.
    EXPECT_FALSE(parsed.record->messages[2].checksum.has_value());
}

TEST(RecordReader, ARecordCutOffBeforeItsOutcomeIsStillARecord)
{
    // As a killed updater leaves it: no last line, and no newline after the last message.
    const RecordParse parsed = ParseRecord(std::string(Lines({SENT})) + RECEIVED);
    ASSERT_TRUE(parsed.record) << parsed.error;
    EXPECT_EQ(parsed.record->messages.size(), 2u);
    EXPECT_FALSE(parsed.record->outcome);
    // An empty text is a record with no messages and no outcome.
    EXPECT_TRUE(ParseRecord("").record);
}

struct BadCase {
    const char* name;
    std::string text;
    std::string expectedPrefix; // "line N: "
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedRecords : public testing::TestWithParam<BadCase> {};

// The error must start with "line N: " and go on to give a reason after it.
TEST_P(RefusedRecords, NameTheLineAndItsFault)
{
    const BadCase& c = GetParam();
    const RecordParse parsed = ParseRecord(c.text);
    ASSERT_FALSE(parsed.record) << c.text;
    EXPECT_EQ(parsed.error.substr(0, c.expectedPrefix.size()), c.expectedPrefix) << parsed.error;
    EXPECT_GT(parsed.error.size(), c.expectedPrefix.size()) << "no reason given";
}

// Each case breaks its record at one line, and the expected prefix names that line. An empty line
// between messages is refused, though a newline after the last one is not. Other cases cover a
// time that is negative, fractional, given as text or too large, a key given twice, broken strings
// and escapes, nesting, trailing text, an outcome without its error, and any line after the
// outcome.
INSTANTIATE_TEST_SUITE_P(
    Bad, RefusedRecords,
    testing::Values(
        BadCase{"NotJson", Lines({"lumora"}), "line 1: "},
        BadCase{"EmptyLineInside", Lines({SENT, "", RECEIVED}), "line 2: "},
        BadCase{"UnknownDirection", Lines({SENT, R"j({"ms":1,"dir":"sideways","kind":"erase","bytes":"f0f7"})j"}),
                "line 2: "},
        BadCase{"UnknownKind", Lines({SENT, RECEIVED, R"j({"ms":1,"dir":"sent","kind":"wipe","bytes":"f0f7"})j"}),
                "line 3: "},
        BadCase{"OddHex", Lines({R"j({"ms":1,"dir":"sent","kind":"finish","bytes":"f0f"})j"}), "line 1: "},
        BadCase{"NotHex", Lines({R"j({"ms":1,"dir":"sent","kind":"finish","bytes":"f0zz"})j"}), "line 1: "},
        BadCase{"NoBytes", Lines({R"j({"ms":1,"dir":"received","kind":"done-reply"})j"}), "line 1: "},
        BadCase{"EmptyBytes", Lines({R"j({"ms":1,"dir":"received","kind":"done-reply","bytes":""})j"}), "line 1: "},
        BadCase{"HeadOfAReceivedMessage", Lines({R"j({"ms":1,"dir":"received","kind":"write","head":"f0f7"})j"}),
                "line 1: "},
        BadCase{"BothBytesAndHead", Lines({R"j({"ms":1,"dir":"sent","kind":"write","head":"f0f7","bytes":"f0f7"})j"}),
                "line 1: "},
        BadCase{
            "WriteChecksumNotHex",
            Lines({R"j({"ms":1,"dir":"sent","kind":"write","checksum":"8badf00z","head":"f0520064020000000000"})j"}),
            "line 1: "},
        BadCase{"WriteChecksumShort",
                Lines({R"j({"ms":1,"dir":"sent","kind":"write","checksum":"f00d","head":"f0520064020000000000"})j"}),
                "line 1: "},
        BadCase{"WriteChecksumAsNumber",
                Lines({R"j({"ms":1,"dir":"sent","kind":"write","checksum":7,"head":"f0520064020000000000"})j"}),
                "line 1: "},
        BadCase{"NegativeTime", Lines({R"j({"ms":-1,"dir":"sent","kind":"finish","bytes":"f0f7"})j"}), "line 1: "},
        BadCase{"FractionalTime", Lines({R"j({"ms":1.5,"dir":"sent","kind":"finish","bytes":"f0f7"})j"}), "line 1: "},
        BadCase{"TimeAsText", Lines({R"j({"ms":"1","dir":"sent","kind":"finish","bytes":"f0f7"})j"}), "line 1: "},
        BadCase{"TimeTooLarge", Lines({R"j({"ms":99999999999999999999,"dir":"sent","kind":"finish","bytes":"f0f7"})j"}),
                "line 1: "},
        BadCase{"KeyTwice", Lines({R"j({"ms":1,"ms":2,"dir":"sent","kind":"finish","bytes":"f0f7"})j"}), "line 1: "},
        BadCase{"StringNotClosed", Lines({SENT, R"j({"ms":1,"dir":"sent)j"}), "line 2: "},
        BadCase{"EscapeAtTheEnd", Lines({R"j({"ms":1,"dir":"sent\)j"}), "line 1: "},
        BadCase{"LoneSurrogate", Lines({R"j({"ms":1,"outcome":"failed","error":"\ud800"})j"}), "line 1: "},
        BadCase{"ShortUnicodeEscape", Lines({R"j({"ms":1,"outcome":"failed","error":"\u00)j"}), "line 1: "},
        BadCase{"NestedObject", Lines({R"j({"ms":{},"dir":"sent","kind":"finish","bytes":"f0f7"})j"}), "line 1: "},
        BadCase{"Array", Lines({R"j([1,2])j"}), "line 1: "},
        BadCase{"TrailingText", Lines({std::string(SENT) + " x"}), "line 1: "},
        BadCase{"MissingComma", Lines({R"j({"ms":1 "dir":"sent"})j"}), "line 1: "},
        BadCase{"ObjectNotClosed", Lines({R"j({"ms":1,)j"}), "line 1: "},
        BadCase{"OutcomeWithoutError", Lines({SENT, R"j({"ms":5,"outcome":"failed"})j"}), "line 2: "},
        BadCase{"LineAfterTheOutcome", Lines({SENT, OUTCOME, RECEIVED}), "line 3: "},
        BadCase{"RawControlCharacter", Lines({"{\"ms\":1,\"outcome\":\"a\x01\",\"error\":\"\"}"}), "line 1: "}),
    [](const testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

// Reading a missing file fails, and the error names the file.
TEST(RecordReader, AFileThatCannotBeReadIsRefused)
{
    const RecordParse parsed = ReadRecordFile(testing::TempDir() + "no-such-record.jsonl");
    EXPECT_FALSE(parsed.record);
    EXPECT_NE(parsed.error.find("no-such-record.jsonl"), std::string::npos) << parsed.error;
}

} // namespace
} // namespace dravo::record
