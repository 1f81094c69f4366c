// Writing the record: each line parses back to what was sent or received, a
// write's data stays out, texts are escaped, the last line ends the record.
#include "record/json_line.h"
#include "record/message_record.h"
#include "record/record_reader.h"
#include "tests/record/record_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace dravo::record {
namespace {

using test::Bytes;

// A parse failure is a non-fatal expectation that reports the parser's error and the line. The
// object, possibly partial, is still returned so the later checks run.
JsonObject ParsedLine(const std::string& line)
{
    JsonObject object;
    std::string error;
    EXPECT_TRUE(ParseJsonObject(line, object, error)) << error << "\n" << line;
    return object;
}

std::string Text(const JsonObject& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? "<none>" : found->second.text;
}

// Returns -1 for an absent key, a value that none of the fields checked here should hold.
std::int64_t Integer(const JsonObject& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? -1 : found->second.integer;
}

// Produces hex in the same form the record writes, so comparisons with a line's bytes or head
// match digit for digit.
std::string Hex(const Bytes& bytes)
{
    std::string text;
    AppendHex(text, bytes);
    return text;
}

TEST(MessageLine, ASentWriteKeepsItsHeaderLengthAndChecksumButNotItsData)
{
    const Bytes chunk = test::Pattern(4096);
    const Bytes write = test::WriteOf(0x22000, chunk);
    // The time is passed in directly, and the line must carry exactly that time as ms.
    const std::string line = FormatMessageLine(1234, Direction::Sent, write);
    const JsonObject object = ParsedLine(line);

    EXPECT_EQ(Integer(object, "ms"), 1234);
    EXPECT_EQ(Text(object, "dir"), "sent");
    EXPECT_EQ(Text(object, "kind"), "write");
    EXPECT_EQ(Integer(object, "address"), 0x22000);
    EXPECT_EQ(Integer(object, "count"), 4096);
    // The length is the size of the whole framed write, which the test expects to be 4700 for 4096
    // data bytes, even though those bytes are not written out.
    EXPECT_EQ(Integer(object, "length"), 4700);
    EXPECT_EQ(Integer(object, "model"), test::MODEL);
    // Nine characters: eight zero-padded lower-case hex digits plus the terminator.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(SysExCrc32(chunk)));
    EXPECT_EQ(Text(object, "checksum"), crc);
    EXPECT_TRUE(object.at("checksum_ok").boolean);
    // The head is the message's first 12 bytes, written in place of the whole message.
    EXPECT_EQ(Text(object, "head"), Hex(Bytes(write.begin(), write.begin() + 12)));
    // With no bytes key the line carries no data, and the size check below also catches data
    // hidden under any other key.
    EXPECT_FALSE(object.contains("bytes"));
    // No run of the packed data made it into the line.
    EXPECT_LT(line.size(), 300u) << line;
}

// Every message except a decodable sent write keeps a bytes key holding the whole message, with
// length equal to its size.
TEST(MessageLine, OtherMessagesCarryAllTheirBytes)
{
    // A received message that starts like a write (a done reply) and a sent write
    // too broken to decode are kept whole: they are what went wrong.
    const Bytes done{0xF0, 0x52, 0x00, test::MODEL, 0x02, 0xF7};
    // A write header followed by too few bytes, which decodes as a write with a bad length.
    const Bytes brokenWrite{0xF0, 0x52, 0x00, test::MODEL, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0xF7};
    const Bytes readData = test::ReadDataReply(test::Pattern(4));
    // Each tuple gives the direction, the message and the kind name its line must carry.
    for (const auto& [direction, message, kind] :
         {std::tuple{Direction::Received, done, "done-reply"}, std::tuple{Direction::Sent, brokenWrite, "write"},
          std::tuple{Direction::Received, readData, "read-data"}}) {
        const JsonObject object = ParsedLine(FormatMessageLine(7, direction, message));
        EXPECT_EQ(Text(object, "kind"), kind);
        EXPECT_EQ(Text(object, "bytes"), Hex(message));
        EXPECT_EQ(Integer(object, "length"), static_cast<std::int64_t>(message.size()));
    }
    // The broken write is flagged bad_length, and because its fields were not decoded it has no
    // address key.
    const JsonObject broken = ParsedLine(FormatMessageLine(7, Direction::Sent, brokenWrite));
    EXPECT_TRUE(broken.at("bad_length").boolean);
    EXPECT_FALSE(broken.contains("address"));
}

TEST(OutcomeLine, TextsAreEscapedAndReadBackUnchanged)
{
    // Covers a quote, a backslash, newline, tab, carriage return, low control bytes, DEL and
    // non-ASCII bytes at the end.
    const std::string awkward = "say \"no\" \\ twice\nthen\ttab\r\x01\x1f\x7f end \xC3\xA9";
    const std::string line = FormatOutcomeLine(99, "fa\"iled", awkward);
    // Every character must be 0x20 or above, so no raw control byte, a newline included, can split
    // the record's one-line-per-entry form.
    for (const char c : line)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character in " << line;
    const JsonObject object = ParsedLine(line);
    // The outcome text is escaped as well, not only the error.
    EXPECT_EQ(Text(object, "outcome"), "fa\"iled");
    EXPECT_EQ(Text(object, "error"), awkward);
    EXPECT_EQ(Integer(object, "ms"), 99);
}

// Gives each test its own file in gtest's temporary folder, named after the test and removed
// afterwards.
class RecordFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "record-" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                 ".jsonl";
    }
    // Removes the file so a later run starts without it.
    void TearDown() override { std::filesystem::remove(m_path); }

    // Reads back the whole file exactly as the record wrote it.
    std::string Contents() const
    {
        std::ifstream file(m_path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_path;
};

TEST_F(RecordFile, LinesComeInOrderWithTheClocksTimesAndEndWithTheOutcome)
{
    std::uint64_t now = 0;
    std::string error;
    // The clock is a lambda that reads now, so each line's ms is whatever now holds at the moment
    // of the call.
    auto record = CMessageRecord::Open(m_path, error, [&now] { return now; });
    ASSERT_TRUE(record) << error;

    const Bytes request{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    const Bytes refused{0xF0, 0x52, 0x00, test::MODEL, 0x00, 0x0B, 0xF7};
    record->Sent(request);
    now = 40;
    record->Received(refused);
    now = 1041;
    record->Sent(test::WriteOf(0, test::Pattern(4096)));
    now = 1100;
    EXPECT_TRUE(record->Finish("failed", "Please set the Version update mode."));
    record->Sent(request); // after the last line: nothing

    // Reading the file back through the reader checks that the writer's lines are ones the reader
    // accepts.
    const RecordParse parsed = ParseRecord(Contents());
    ASSERT_TRUE(parsed.record) << parsed.error;
    const Record& got = *parsed.record;
    // Only three messages appear, because the send made after Finish left no line.
    ASSERT_EQ(got.messages.size(), 3u);
    EXPECT_EQ(got.messages[0].ms, 0u);
    EXPECT_EQ(got.messages[0].direction, Direction::Sent);
    EXPECT_EQ(got.messages[0].kind, DecodedKind::IdentityRequest);
    EXPECT_EQ(got.messages[0].bytes, request);
    EXPECT_EQ(got.messages[1].ms, 40u);
    EXPECT_EQ(got.messages[1].direction, Direction::Received);
    EXPECT_EQ(got.messages[1].kind, DecodedKind::StatusReply);
    EXPECT_EQ(got.messages[1].bytes, refused);
    EXPECT_EQ(got.messages[2].ms, 1041u);
    EXPECT_EQ(got.messages[2].kind, DecodedKind::Write);
    // The write was stored by its 12-byte head, so it reads back marked as shortened with just
    // those bytes.
    EXPECT_TRUE(got.messages[2].shortened);
    EXPECT_EQ(got.messages[2].bytes.size(), 12u);
    ASSERT_TRUE(got.outcome);
    EXPECT_EQ(got.outcome->ms, 1100u);
    EXPECT_EQ(got.outcome->outcome, "failed");
    EXPECT_EQ(got.outcome->error, "Please set the Version update mode.");
}

TEST_F(RecordFile, TwoSendingThreadsAndTheReceiverNeverMixTheirLines)
{
    std::string error;
    auto record = CMessageRecord::Open(m_path, error);
    ASSERT_TRUE(record) << error;
    constexpr int PER_THREAD = 400;
    const Bytes write = test::WriteOf(0x1000, test::Pattern(4096));
    const Bytes ack{0xF0, 0x52, 0x00, test::MODEL, 0x00, 0x00, 0xF7};
    // One thread sends writes while a second alternates a received and a sent acknowledgement,
    // both through the same record.
    std::thread worker([&] {
        for (int i = 0; i < PER_THREAD; ++i)
            record->Sent(write);
    });
    std::thread timer([&] {
        for (int i = 0; i < PER_THREAD; ++i) {
            record->Received(ack);
            record->Sent(ack);
        }
    });
    worker.join();
    timer.join();
    ASSERT_TRUE(record->Finish("completed", ""));

    const RecordParse parsed = ParseRecord(Contents());
    ASSERT_TRUE(parsed.record) << parsed.error;
    // Each call leaves exactly one line: 400 writes plus 800 acknowledgements, with none lost or
    // merged.
    ASSERT_EQ(parsed.record->messages.size(), 3u * PER_THREAD);
    std::uint64_t last = 0;
    int writes = 0;
    for (const RecordedMessage& message : parsed.record->messages) {
        // The ms values never decrease down the file.
        EXPECT_GE(message.ms, last);
        last = message.ms;
        // A line interleaved with another would fail to parse or change this count.
        writes += message.kind == DecodedKind::Write;
    }
    EXPECT_EQ(writes, PER_THREAD);
    EXPECT_EQ(parsed.record->outcome->outcome, "completed");
}

TEST_F(RecordFile, APathThatCannotBeWrittenIsRefusedWithTheReason)
{
    std::string error;
    // The parent folder does not exist, so opening must fail and set a reason.
    EXPECT_FALSE(CMessageRecord::Open(m_path + ".missing/record.jsonl", error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(CMessageRecord::Open(testing::TempDir(), error)); // a folder
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace dravo::record
