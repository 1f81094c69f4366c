// A replayed unit: the record turned into answers by message (kind, address,
// length and how often it came), and those answers sent again with their
// recorded delays, the rest from the flash the recorded writes built.
#include "sim/program/frames.h"
#include "sim/program/replay_unit.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"
#include "record/message_record.h"
#include "sim/message_kind.h"
#include "sim/program/unit_pump.h"
#include "sim/sim_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dravo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using record::DecodedKind;
using record::Direction;

// The model byte that the WriteOf, ReadOf and EraseOf helpers below pass to each Build* function.
constexpr std::uint8_t MODEL = 0x64;

const Bytes IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes MODE_QUERY{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};
const Bytes FINISH{0xF0, 0x52, 0x00, 0x64, 0x04, 0xF7};
const Bytes ERASE{0xF0, 0x52, 0x00, 0x64, 0x0A, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0xF7};
// The record's first line: what the unit sent on its own before the updater spoke. Unlike
// IDENTITY_REQUEST, which the updater sends, the replay must put this out at its start.
const Bytes UNIT_IDENTITY_REQUEST{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
const Bytes IDENTITY_REPLY{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0, 0, 0, 0x31, 0x30, 0x30, 0x30, 0xF7};
const Bytes STATUS_OK{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
const Bytes DONE_REPLY{0xF0, 0x52, 0x00, 0x64, 0x02, 0xF7};
const Bytes UNIT_COMMAND{0xF0, 0x52, 0x00, 0x64, 0x05, 0xF7};
// Byte for byte the RECORD's final status-reply (status 48), which is the unit's answer to the
// finish.
const Bytes REFUSED{0xF0, 0x52, 0x00, 0x64, 0x00, 0x30, 0xF7};
const Bytes BAD_FORMAT{0xF0, 0x52, 0x00, 0x64, 0x00, 0x21, 0xF7};

// The record of a short run as lumora-updater-cli --record writes it: the unit
// asks who is there before the updater speaks, answers the identity request
// after 30 ms, the mode query with a status and a command of its own, says
// nothing to the erase, and refuses the finish a second later.
constexpr char RECORD[] = R"j({"ms":5,"dir":"received","kind":"identity-request","bytes":"f07e7f0601f7"}
{"ms":100,"dir":"sent","kind":"identity-request","bytes":"f07e000601f7"}
{"ms":130,"dir":"received","kind":"identity-reply","model":100,"bytes":"f07e000602526400000031303030f7"}
{"ms":200,"dir":"sent","kind":"mode-query","bytes":"f052006401f7"}
{"ms":250,"dir":"received","kind":"status-reply","status":0,"bytes":"f05200640000f7"}
{"ms":260,"dir":"received","kind":"unit-command","bytes":"f052006405f7"}
{"ms":300,"dir":"sent","kind":"erase","bytes":"f05200640a00000000000020000000f7"}
{"ms":400,"dir":"sent","kind":"finish","bytes":"f052006404f7"}
{"ms":1400,"dir":"received","kind":"status-reply","status":48,"bytes":"f05200640030f7"}
{"ms":1450,"outcome":"failed","error":"Version update failed."}
)j";

// Byte i is seed + 7 * i, cut to eight bits. Seed 0x10 gives 0x10, 0x17, 0x1E and so on. Different
// seeds make A_DATA and B_DATA differ, so a chunk stored at the wrong place or from the wrong
// message shows up.
Bytes Chunk(std::uint32_t length, std::uint8_t seed)
{
    Bytes data(length);
    for (std::uint32_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

Bytes WriteOf(std::uint32_t address, const Bytes& data)
{
    // The buffer is sized from the packed length of the data. BuildWrite's return value then trims
    // it to the bytes actually built.
    Bytes out(WriteMessageLength(PackedLength(static_cast<std::uint32_t>(data.size()))));
    out.resize(BuildWrite(out, MODEL, address, data));
    return out;
}

Bytes ReadOf(std::uint32_t address, std::uint32_t count)
{
    // BuildReadRequest returns the length it wrote, and the resize keeps only that much of the
    // READ_REQUEST_LENGTH buffer.
    Bytes out(READ_REQUEST_LENGTH);
    out.resize(BuildReadRequest(out, MODEL, address, count));
    return out;
}

Bytes EraseOf(std::uint32_t address, std::uint32_t size)
{
    // Sized as ERASE_LENGTH, then trimmed to what BuildErase reports.
    Bytes out(ERASE_LENGTH);
    out.resize(BuildErase(out, MODEL, address, size));
    return out;
}

// The read data reply a unit holding `data` at `address` gives, made by the simulated unit.
Bytes ReadDataOf(std::uint32_t address, const Bytes& data)
{
    // The expected reply comes from the unit model itself, so the replay's read answers are
    // checked against exactly what the model would send. Program puts the data straight into the
    // model's flash, and PopDue at time 0 requires the answer to be due at once.
    CSimUnit unit;
    EXPECT_TRUE(unit.Program(address, data));
    unit.Receive(ReadOf(address, static_cast<std::uint32_t>(data.size())), 0);
    Bytes reply;
    EXPECT_TRUE(unit.PopDue(0, reply));
    return reply;
}

struct Line {
    // Milliseconds from the start of the record, as FormatMessageLine writes them.
    std::uint64_t ms;
    Direction direction;
    Bytes bytes;
};

Line Sent(std::uint64_t ms, Bytes bytes)
{
    return Line{ms, Direction::Sent, std::move(bytes)};
}

Line Got(std::uint64_t ms, Bytes bytes)
{
    return Line{ms, Direction::Received, std::move(bytes)};
}

// The record as the updater's own writer puts it down (a write by its head only), read back.
ReplayBook BookOf(const std::vector<Line>& lines)
{
    // Each line goes through the record's own formatter and parser. A parse failure fails the test
    // and leaves an empty book, so the case still runs to its checks.
    std::string text;
    for (const Line& line : lines)
        text += record::FormatMessageLine(line.ms, line.direction, line.bytes) + "\n";
    const record::RecordParse parsed = record::ParseRecord(text);
    EXPECT_TRUE(parsed.record) << parsed.error;
    return parsed.record ? BuildReplayBook(*parsed.record) : ReplayBook{};
}

ReplayBook BookOf(const std::string& text)
{
    // The same path for a record given as text, such as RECORD.
    const record::RecordParse parsed = record::ParseRecord(text);
    EXPECT_TRUE(parsed.record) << parsed.error;
    return parsed.record ? BuildReplayBook(*parsed.record) : ReplayBook{};
}

// Every answer due by `nowMs`, in the order the unit gives them.
std::vector<Bytes> DueBy(CReplayUnit& unit, std::uint64_t nowMs)
{
    std::vector<Bytes> out;
    Bytes message;
    // Pops answers until none is due by nowMs. Answers due later stay queued for a later call.
    while (unit.PopDue(nowMs, message))
        out.push_back(message);
    return out;
}

// An answer with the time it fell due. The defaulted == lets whole schedules be compared with
// EXPECT_EQ, and PrintTo shows failures as times and bytes.
struct Due {
    std::uint64_t ms;
    Bytes bytes;
    bool operator==(const Due&) const = default;
};

void PrintTo(const Due& due, std::ostream* out)
{
    *out << due.ms << " ms: " << testing::PrintToString(due.bytes);
}

std::vector<Due> AllDue(CReplayUnit& unit)
{
    std::vector<Due> out;
    // Each answer is popped at its own due time, so nothing is popped early. The loop ends once
    // NextDue has nothing left, which covers answers the record never gave.
    while (const auto at = unit.NextDue()) {
        Bytes message;
        EXPECT_TRUE(unit.PopDue(*at, message));
        out.push_back(Due{*at, message});
    }
    return out;
}

const Bytes A_DATA = Chunk(64, 0x10);
const Bytes B_DATA = Chunk(64, 0x55);
// B starts right after A's 64 bytes. A single 128-byte read from A therefore covers both chunks.
constexpr std::uint32_t A = 0x30000;
constexpr std::uint32_t B = A + 64;

struct ReplayCase {
    const char* name;
    std::vector<Line> record;
    // Sent lines only. Each is fed to the replay unit at its ms.
    std::vector<Line> replay;  // the updater's messages, at their times
    std::vector<Due> expected; // everything the replay sends, when
    // A part of each departure note, in order; no more notes than these.
    std::vector<std::string> departures;
};

// Each case feeds one record and one replay to a fresh CReplayUnit. It compares every answer with
// its time, and the departure notes.
class ReplayAnswers : public testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayAnswers, AnswerEachMessageByWhatItIs)
{
    const ReplayCase& c = GetParam();
    // The book is built from the case's record lines. The unit starts with its default start time.
    CReplayUnit unit(BookOf(c.record));
    std::vector<Due> got;
    for (const Line& line : c.replay) {
        // What fell due before this message went out, then the message.
        while (const auto at = unit.NextDue()) {
            // An answer due exactly at the message's time is still popped before the message is
            // received, because only a later time breaks out of the loop.
            if (*at > line.ms)
                break;
            Bytes message;
            ASSERT_TRUE(unit.PopDue(*at, message));
            got.push_back(Due{*at, message});
        }
        unit.Receive(line.bytes, line.ms);
    }
    // After the last message, whatever is still queued is drained in due order.
    const std::vector<Due> rest = AllDue(unit);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, c.expected);

    const std::vector<std::string> notes = unit.TakeNotes();
    // Each departure string only has to appear inside its note, in the same order. The counts must
    // match exactly, so an extra note fails the test.
    ASSERT_EQ(notes.size(), c.departures.size()) << testing::PrintToString(notes);
    for (std::size_t i = 0; i < notes.size(); ++i)
        EXPECT_NE(notes[i].find(c.departures[i]), std::string::npos) << notes[i];
    // Departures must count the same events the notes describe.
    EXPECT_EQ(unit.Departures(), c.departures.size());
}

// A record that writes A and B, each accepted after 4 ms, then checks the last 3 bytes of B (B +
// 61, count 3). Two cases share it.
const std::vector<Line> WRITES_THEN_CHECKPOINT{
    Sent(0, WriteOf(A, A_DATA)),  Got(4, STATUS_OK),
    Sent(10, WriteOf(B, B_DATA)), Got(14, STATUS_OK),
    Sent(20, ReadOf(B + 61, 3)),  Got(22, ReadDataOf(B + 61, Bytes(B_DATA.end() - 3, B_DATA.end())))};

// An answer falls due at the replay's sending time plus the recorded delay for that message and
// occurrence. In the first case the recorded delays are 5, 5 and 6 ms. Sends at 100, 200 and 300
// therefore give 105, 205 and 306, and the fourth send, beyond the record, reuses the last delay:
// 400 + 6 = 406. Every message that matches no recorded occurrence also leaves one note naming its
// kind, address, count and number.
INSTANTIATE_TEST_SUITE_P(
    Records, ReplayAnswers,
    testing::Values(
        ReplayCase{"ARefusedChunkIsRefusedAsOftenAsRecorded",
                   {Sent(0, WriteOf(A, A_DATA)), Got(5, REFUSED), Sent(10, WriteOf(A, A_DATA)), Got(15, REFUSED),
                    Sent(20, WriteOf(A, A_DATA)), Got(26, STATUS_OK)},
                   {Sent(100, WriteOf(A, A_DATA)), Sent(200, WriteOf(A, A_DATA)), Sent(300, WriteOf(A, A_DATA)),
                    Sent(400, WriteOf(A, A_DATA))},
                   // The fourth is beyond the record: accepted as the unit model does, with the last recorded delay.
                   {Due{105, REFUSED}, Due{205, REFUSED}, Due{306, STATUS_OK}, Due{406, STATUS_OK}},
                   {"write at 0x030000 count 64, number 4: the record has 3; answered from the flash: status 0"}},
        ReplayCase{"ALostAnswerIsLostForTheSameOccurrence",
                   {Sent(0, WriteOf(A, A_DATA)), Sent(1000, WriteOf(A, A_DATA)), Got(1003, STATUS_OK)},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(1000, WriteOf(A, A_DATA))},
                   {Due{1003, STATUS_OK}},
                   {}},
        ReplayCase{"AnswersFollowTheMessageNotItsPlace",
                   // The record wrote A, then B, the replay B first: each gets its own answer.
                   {Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK), Sent(10, WriteOf(B, B_DATA)), Got(19, REFUSED)},
                   {Sent(0, WriteOf(B, B_DATA)), Sent(50, WriteOf(A, A_DATA))},
                   {Due{9, REFUSED}, Due{54, STATUS_OK}},
                   {}},
        ReplayCase{"ACheckpointElsewhereIsReadFromTheWrittenFlash",
                   WRITES_THEN_CHECKPOINT,
                   // The replay's checkpoint comes after A, two bytes long; the recorded one after B still matches.
                   {Sent(0, WriteOf(A, A_DATA)), Sent(10, ReadOf(A + 62, 2)), Sent(20, WriteOf(B, B_DATA)),
                    Sent(30, ReadOf(B + 61, 3))},
                   {Due{4, STATUS_OK}, Due{12, ReadDataOf(A + 62, Bytes(A_DATA.end() - 2, A_DATA.end()))},
                    Due{24, STATUS_OK}, Due{32, ReadDataOf(B + 61, Bytes(B_DATA.end() - 3, B_DATA.end()))}},
                   {"read-request at 0x03003e count 2, number 1: the record has 0; answered from the flash: "
                    "read-data"}},
        ReplayCase{"AReadBackOfEverythingWrittenIsFromTheFlash",
                   WRITES_THEN_CHECKPOINT,
                   {Sent(0, WriteOf(A, A_DATA)), Sent(10, WriteOf(B, B_DATA)), Sent(20, ReadOf(A, 128))},
                   {Due{4, STATUS_OK}, Due{14, STATUS_OK},
                    Due{22, ReadDataOf(A,
                                       [] {
                                           // The expected read-back of 128 bytes from A: A_DATA
                                           // followed by B_DATA, because B starts where A ends.
                                           Bytes both = A_DATA;
                                           both.insert(both.end(), B_DATA.begin(), B_DATA.end());
                                           return both;
                                       }())}},
                   {"read-request at 0x030000 count 128, number 1"}},
        ReplayCase{"AWriteTheRecordRefusedLeavesTheFlashErased",
                   {Sent(0, WriteOf(A, A_DATA)), Got(4, REFUSED), Sent(10, ReadOf(A + 63, 1)),
                    Got(12, ReadDataOf(A + 63, Bytes{0xFF}))},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(10, ReadOf(A, 2))},
                   {Due{4, REFUSED}, Due{12, ReadDataOf(A, Bytes{0xFF, 0xFF})}},
                   {"read-request at 0x030000 count 2, number 1"}},
        ReplayCase{"ACopyComesWithTheMessageItFollowed",
                   // A copy of A's answer came 3 ms after B went out, before B's own.
                   {Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK), Sent(10, WriteOf(B, B_DATA)), Got(13, STATUS_OK),
                    Got(15, STATUS_OK)},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(100, WriteOf(B, B_DATA))},
                   {Due{4, STATUS_OK}, Due{103, STATUS_OK}, Due{105, STATUS_OK}},
                   {}},
        ReplayCase{"ALateAnswerAfterACheckpointStaysWithItsWrite",
                   // A's answer came late, after the checkpoint that followed its time-out went out.
                   {Sent(0, WriteOf(A, A_DATA)), Sent(1000, ReadOf(A + 63, 1)), Got(1200, STATUS_OK),
                    Got(1201, ReadDataOf(A + 63, Bytes{A_DATA.back()}))},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(1000, ReadOf(A + 63, 1))},
                   {Due{1200, STATUS_OK}, Due{1201, ReadDataOf(A + 63, Bytes{A_DATA.back()})}},
                   {}},
        ReplayCase{"IdentityAndModeQueriesBeyondTheRecordGetItsLatestAnswers",
                   {Sent(0, IDENTITY_REQUEST), Got(30, IDENTITY_REPLY), Sent(100, MODE_QUERY), Got(110, STATUS_OK),
                    Got(120, UNIT_COMMAND)},
                   {Sent(0, IDENTITY_REQUEST), Sent(100, MODE_QUERY), Sent(200, IDENTITY_REQUEST),
                    Sent(300, MODE_QUERY), Sent(400, FINISH)},
                   {Due{30, IDENTITY_REPLY}, Due{110, STATUS_OK}, Due{120, UNIT_COMMAND}, Due{230, IDENTITY_REPLY},
                    Due{310, STATUS_OK}, Due{400, STATUS_OK}},
                   {"identity-request, number 2: the record has 1; answered as its latest recorded answer",
                    "mode-query, number 2: the record has 1; answered as its latest recorded answer",
                    "finish, number 1: the record has 0; answered as the unit model does: status 0"}},
        ReplayCase{
            "AUnitThatRefusedReadsBeyondTheStampRefusesUnrecordedOnes",
            {Sent(0, ReadOf(0x22FFC, 4)), Got(5, ReadDataOf(0x22FFC, Bytes{0x31, 0x2E, 0x30, 0x30})),
             Sent(10, ReadOf(0x22FFF, 1)), Got(15, BAD_FORMAT)},
            {Sent(0, ReadOf(0x22FFC, 4)), Sent(10, ReadOf(0x22FFF, 1)), Sent(20, ReadOf(A, 64))},
            {Due{5, ReadDataOf(0x22FFC, Bytes{0x31, 0x2E, 0x30, 0x30})}, Due{15, BAD_FORMAT}, Due{25, BAD_FORMAT}},
            {"read-request at 0x030000 count 64, number 1: the record has 0; refused"}},
        ReplayCase{"AUnitThatIgnoredReadsBeyondTheStampIgnoresUnrecordedOnes",
                   {Sent(0, ReadOf(0x22FFC, 4)), Got(5, ReadDataOf(0x22FFC, Bytes{0x31, 0x2E, 0x30, 0x30})),
                    Sent(10, ReadOf(0x22FFF, 1)), Sent(1010, ReadOf(0x22FFF, 1))},
                   {Sent(0, ReadOf(0x22FFC, 4)), Sent(10, ReadOf(0x22FFF, 1)), Sent(20, ReadOf(0x22FFF, 1)),
                    Sent(30, ReadOf(0x22FFF, 1))},
                   {Due{5, ReadDataOf(0x22FFC, Bytes{0x31, 0x2E, 0x30, 0x30})}},
                   {"read-request at 0x022fff count 1, number 3: the record has 2; not answered"}},
        ReplayCase{"TheStampReadSeedsTheFlashBeforeAnyWrite",
                   {Sent(0, ReadOf(0x22FFC, 4)), Got(5, ReadDataOf(0x22FFC, Bytes{0x31, 0x2E, 0x30, 0x30}))},
                   {Sent(0, ReadOf(0x22FFA, 6))},
                   {Due{5, ReadDataOf(0x22FFA, Bytes{0xFF, 0xFF, 0x31, 0x2E, 0x30, 0x30})}},
                   {"read-request at 0x022ffa count 6, number 1"}},
        ReplayCase{"AnEraseBeyondTheRecordErasesTheFlash",
                   {Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK), Sent(10, EraseOf(A, 0x1000)), Got(900, STATUS_OK)},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(10, EraseOf(A, 0x1000)), Sent(1000, WriteOf(A, A_DATA)),
                    Sent(1010, EraseOf(A, 0x1000)), Sent(3000, ReadOf(A, 2))},
                   {Due{4, STATUS_OK}, Due{900, STATUS_OK}, Due{1004, STATUS_OK}, Due{1900, STATUS_OK},
                    Due{3000, ReadDataOf(A, Bytes{0xFF, 0xFF})}},
                   {"write at 0x030000 count 64, number 2", "erase at 0x030000 count 4096, number 2",
                    "read-request at 0x030000 count 2, number 1"}},
        ReplayCase{"AWriteBeyondTheRecordIsAcceptedInTheRecordedUnitsWords",
                   {Sent(0, WriteOf(A, A_DATA)), Got(4, DONE_REPLY)},
                   {Sent(0, WriteOf(A, A_DATA)), Sent(10, WriteOf(B, B_DATA))},
                   {Due{4, DONE_REPLY}, Due{14, DONE_REPLY}},
                   {"write at 0x030040 count 64, number 1: the record has 0; answered from the flash: done-reply"}},
        ReplayCase{
            "AMessageNoUnitAnswersIsNotedBeyondTheRecord",
            {Sent(0, MODE_QUERY), Got(10, UNIT_COMMAND), Sent(12, Bytes{0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7})},
            {Sent(0, MODE_QUERY), Sent(12, Bytes{0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7}),
             Sent(20, Bytes{0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7})},
            {Due{10, UNIT_COMMAND}},
            {"acknowledgement, number 2: the record has 1; no answer"}}),
    [](const testing::TestParamInfo<ReplayCase>& param) { return std::string(param.param.name); });

// An update's messages: `chunks` writes of 256 bytes, the given write sent
// once more right after its first sending (the updater's resend after a
// refusal), a checkpoint read of the last `1 + n % 8` bytes after every
// `every`-th chunk, and the whole range read back at the end.
std::vector<Bytes> UpdateMessages(std::uint32_t chunks, std::uint32_t every, std::uint32_t resent)
{
    // 256-byte chunks placed one after another from BASE.
    constexpr std::uint32_t BASE = 0x40000;
    constexpr std::uint32_t SIZE = 256;
    std::vector<Bytes> messages;
    // Counts the checkpoints so far, so their lengths cycle through 1 to 8: the first and the
    // ninth read 1 byte, the eighth reads 8.
    std::uint32_t probes = 0;
    for (std::uint32_t i = 1; i <= chunks; ++i) {
        const std::uint32_t address = BASE + (i - 1) * SIZE;
        // The seed i * 13 gives every chunk its own content, so the flash comparison can tell
        // chunks apart.
        const Bytes data = Chunk(SIZE, static_cast<std::uint8_t>(i * 13));
        messages.push_back(WriteOf(address, data));
        // The duplicate follows the chunk's first sending at once. Counting writes from 1, chunk
        // `resent`'s first sending is the resent-th write when resent is at most every chunk index
        // before it.
        if (i == resent)
            messages.push_back(WriteOf(address, data));
        if (i % every == 0) {
            const std::uint32_t length = 1 + probes++ % 8;
            // Reads the last `length` bytes of the chunk just written.
            messages.push_back(ReadOf(address + SIZE - length, length));
        }
    }
    // The read-back goes in 2048-byte pieces, with a shorter last one. For 20 chunks (5120 bytes)
    // that means reads at offsets 0, 2048 and 4096, of 2048, 2048 and 1024 bytes.
    for (std::uint32_t at = 0; at < chunks * SIZE; at += 2048)
        messages.push_back(ReadOf(BASE + at, std::min<std::uint32_t>(2048, chunks * SIZE - at)));
    return messages;
}

// What a simulated unit answers to each of `messages`, sent 10 ms apart.
std::vector<Line> Conversation(const UnitConfig& config, const std::vector<Bytes>& messages)
{
    // The model unit, configured with the same faults the record is meant to show.
    CSimUnit unit(config);
    std::vector<Line> lines;
    std::uint64_t ms = 0;
    for (const Bytes& message : messages) {
        lines.push_back(Sent(ms, message));
        unit.Receive(message, ms);
        Bytes answer;
        // Answers due by ms + 5 are logged at ms + 5. Each is then 5 ms after the message it
        // followed, and that becomes the book's delay.
        while (unit.PopDue(ms + 5, answer))
            lines.push_back(Got(ms + 5, answer));
        ms += 10;
    }
    return lines;
}

std::vector<Bytes> AnswersIn(const std::vector<Line>& lines)
{
    std::vector<Bytes> answers;
    for (const Line& line : lines) {
        // Only the unit's side: these are what the replay must reproduce.
        if (line.direction == Direction::Received)
            answers.push_back(line.bytes);
    }
    return answers;
}

struct ScheduleCase {
    const char* name;
    // Chunks between checkpoints. Different values move the checkpoint reads to places the record
    // never had.
    std::uint32_t recordedEvery; // chunks between the recorded update's checkpoints
    std::uint32_t replayedEvery; // and the second update's
};

class ReplayAnotherSchedule : public testing::TestWithParam<ScheduleCase> {};

// The record of a unit that refused one chunk once, replayed to an update
// whose checkpoints fall elsewhere: every answer is the one the recorded unit
// itself would have given that update, and only its new reads are departures.
TEST_P(ReplayAnotherSchedule, AnswersAsTheRecordedUnitWouldHave)
{
    const ScheduleCase& c = GetParam();
    constexpr std::uint32_t CHUNKS = 20;
    // UpdateMessages resends chunk 7 right after its first sending. With the fault set at write 7,
    // that first sending is the refused one, and the duplicate stands for the updater's resend.
    constexpr std::uint32_t REFUSED_WRITE = 7;
    UnitConfig config;
    Fault refusal;
    refusal.kind = MessageKind::Write;
    refusal.first = REFUSED_WRITE;
    refusal.action = FaultAction::Refuse;
    config.faults.push_back(refusal);
    // The replayed update uses the same chunks and resend, but its own checkpoint schedule.
    const std::vector<Bytes> second = UpdateMessages(CHUNKS, c.replayedEvery, REFUSED_WRITE);

    // The record comes from the model's conversation with the recorded schedule, run through the
    // record format and into a book.
    CReplayUnit unit(BookOf(Conversation(config, UpdateMessages(CHUNKS, c.recordedEvery, REFUSED_WRITE))));
    std::vector<Bytes> got;
    std::uint64_t ms = 0;
    for (const Bytes& message : second) {
        unit.Receive(message, ms);
        // Answers were recorded 5 ms after their messages. Advancing 1000 ms after each message
        // lets every answer fall due before the next message, so answers can be compared in order
        // without times.
        ms += 1000;
        for (Bytes& answer : DueBy(unit, ms))
            got.push_back(std::move(answer));
    }
    // The model's own answers to the replayed schedule. The replay must equal them even where the
    // record had no matching checkpoint.
    const std::vector<Line> direct = Conversation(config, second);
    EXPECT_EQ(got, AnswersIn(direct));
    // Exactly one refusal: the record's answer to chunk 7's first write, not repeated for its
    // resend.
    ASSERT_EQ(std::count(got.begin(), got.end(), REFUSED), 1);

    CSimUnit model(config);
    for (const Bytes& message : second)
        model.Receive(message, 0);
    // The replay's flash, built from recorded writes and reads, must match the model's after the
    // same messages.
    EXPECT_TRUE(std::equal(model.Flash().begin(), model.Flash().end(), unit.Flash().begin()));
    // The new checkpoints and the read-back the record never had; no write.
    const std::vector<std::string> notes = unit.TakeNotes();
    EXPECT_FALSE(notes.empty());
    for (const std::string& note : notes)
        EXPECT_NE(note.find("departed: read-request at "), std::string::npos) << note;
    EXPECT_EQ(unit.Departures(), notes.size());
}

INSTANTIATE_TEST_SUITE_P(Schedules, ReplayAnotherSchedule,
                         testing::Values(ScheduleCase{"SparserCheckpoints", 3, 7},
                                         ScheduleCase{"DenserCheckpoints", 6, 1},
                                         ScheduleCase{"ShiftedCheckpoints", 4, 5}),
                         [](const testing::TestParamInfo<ScheduleCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(ReplayBook, GivesEachMessageTheAnswersThatFollowedIt)
{
    const ReplayBook book = BookOf(std::string(RECORD));
    // The identity request at 5 ms came before anything was sent, so it is the single answer given
    // at the start.
    ASSERT_EQ(book.atStart.size(), 1u);
    EXPECT_EQ(book.atStart[0].bytes, UNIT_IDENTITY_REQUEST);
    // The four sent lines of RECORD; received lines do not count.
    EXPECT_EQ(book.recordedMessages, 4u);

    struct Expected {
        MessageKey key;
        std::vector<std::uint64_t> delays;
    };
    // Delays are the answers' times minus their message's time. The identity reply is 130 − 100 =
    // 30, the mode query's two answers are 250 − 200 = 50 and 260 − 200 = 60, and the finish is
    // 1400 − 400 = 1000. The erase has no answer, so its list is empty. The erase key's address
    // and length come from its message.
    const std::vector<Expected> expected{{{DecodedKind::IdentityRequest, 0, 0}, {30}},
                                         {{DecodedKind::ModeQuery, 0, 0}, {50, 60}},
                                         {{DecodedKind::Erase, 0, 0x1000}, {}},
                                         {{DecodedKind::Finish, 0, 0}, {1000}}};
    for (const Expected& e : expected) {
        const std::vector<ReplayAnswer>* answers = book.Answers(e.key, 1);
        ASSERT_NE(answers, nullptr) << record::KindName(e.key.kind);
        std::vector<std::uint64_t> got;
        for (const ReplayAnswer& answer : *answers)
            got.push_back(answer.delayMs);
        EXPECT_EQ(got, e.delays) << record::KindName(e.key.kind);
        // Each message was sent once, so no second occurrence is in the book.
        EXPECT_EQ(book.Answers(e.key, 2), nullptr);
    }
    // The mode query's second answer is the unit's own command, which followed the status reply.
    EXPECT_EQ(book.Answers({DecodedKind::ModeQuery, 0, 0}, 1)->at(1).bytes, UNIT_COMMAND);
    EXPECT_EQ(book.Answers({DecodedKind::Finish, 0, 0}, 1)->at(0).bytes, REFUSED);
}

TEST(ReplayBook, KnowsAWriteByItsRecordedHead)
{
    const ReplayBook book = BookOf({Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK)});
    // A write's key is its address and its data length (64), so a resend with other data still
    // finds the same recorded answers.
    EXPECT_EQ(KeyOf(Direction::Sent, WriteOf(A, A_DATA)), (MessageKey{DecodedKind::Write, A, 64}));
    ASSERT_NE(book.Answers({DecodedKind::Write, A, 64}, 1), nullptr);
    EXPECT_EQ(book.Answers({DecodedKind::Write, A, 64}, 1)->at(0).bytes, STATUS_OK);
    // Another length at the same address is another message.
    EXPECT_EQ(book.Answers({DecodedKind::Write, A, 32}, 1), nullptr);
}

TEST(ReplayUnit, AnswersTheRecordedRunWithItsDelays)
{
    // The second argument is the start time. The answer given at the start is due then (7), not at
    // its recorded 5 ms.
    CReplayUnit unit(BookOf(std::string(RECORD)), 7);
    // What the unit said on its own goes out at the start.
    EXPECT_EQ(unit.NextDue(), std::optional<std::uint64_t>(7));
    EXPECT_EQ(DueBy(unit, 7), std::vector<Bytes>{UNIT_IDENTITY_REQUEST});

    unit.Receive(IDENTITY_REQUEST, 1000);
    // 1000 + the recorded 30 ms delay.
    EXPECT_EQ(unit.NextDue(), std::optional<std::uint64_t>(1030));
    EXPECT_TRUE(DueBy(unit, 1029).empty());
    EXPECT_EQ(DueBy(unit, 1030), std::vector<Bytes>{IDENTITY_REPLY});

    // Arriving in two pieces, as a port may hand it over.
    unit.ReceiveBytes(std::span(MODE_QUERY).first(2), 2000);
    // Half a message is only buffered. No answer is due until the rest arrives.
    EXPECT_FALSE(unit.NextDue().has_value());
    unit.ReceiveBytes(std::span(MODE_QUERY).subspan(2), 2000);
    // Both recorded answers keep their own delays from the message's 2000: 2050 and 2060. The
    // status reply is already due by 2055.
    EXPECT_EQ(DueBy(unit, 2055), std::vector<Bytes>{STATUS_OK});
    EXPECT_EQ(DueBy(unit, 2060), std::vector<Bytes>{UNIT_COMMAND});

    unit.Receive(ERASE, 3000);
    // The record shows no answer to the erase, so none is scheduled. The finish is still unplayed,
    // so the end is not reached.
    EXPECT_FALSE(unit.NextDue().has_value());
    EXPECT_FALSE(unit.ReachedEnd());
    EXPECT_EQ(unit.Unplayed(), 1u);

    unit.Receive(FINISH, 4000);
    EXPECT_TRUE(DueBy(unit, 4999).empty());
    // 4000 + the recorded 1000 ms delay.
    EXPECT_EQ(DueBy(unit, 5000), std::vector<Bytes>{REFUSED});
    // The end counts as reached only once the finish's answer has gone out.
    EXPECT_TRUE(unit.ReachedEnd());
    EXPECT_TRUE(unit.TakeNotes().empty());
    EXPECT_EQ(unit.Departures(), 0u);
    EXPECT_EQ(unit.Received(), 4u);
    // Received counts the updater's messages this run; Recorded counts those in the book. They
    // agree because the run sent the same four.
    EXPECT_EQ(unit.Recorded(), 4u);
    EXPECT_EQ(unit.Unplayed(), 0u);
}

TEST(ReplayUnit, AnswersKeepTheirRecordedOrderWhenALaterOneHasAShorterDelay)
{
    // The first answer came 800 ms after its message, the second 10 ms after the next.
    const ReplayBook book = BookOf(std::string(R"j({"ms":0,"dir":"sent","kind":"mode-query","bytes":"f052006401f7"}
{"ms":800,"dir":"received","kind":"status-reply","bytes":"f05200640030f7"}
{"ms":900,"dir":"sent","kind":"mode-query","bytes":"f052006401f7"}
{"ms":910,"dir":"received","kind":"status-reply","bytes":"f05200640000f7"}
)j"));
    CReplayUnit unit(book);
    // The first answer is due at 0 + 800. The second would be due at 100 + 10 = 110, but it is
    // held back so it does not go out before the first.
    unit.Receive(MODE_QUERY, 0);
    unit.Receive(MODE_QUERY, 100); // sooner than recorded
    EXPECT_TRUE(DueBy(unit, 799).empty());
    // Both go out at 800, still in recorded order.
    EXPECT_EQ(DueBy(unit, 800), (std::vector<Bytes>{REFUSED, STATUS_OK}));
}

TEST(ReplayUnit, ItsFlashHoldsWhatTheRecordsAcceptedWritesAndReadsSay)
{
    // A chunk stored with one bit that did not program: the read-back shows it,
    // the chunk goes again, and a second read-back finds it right.
    Bytes weak = A_DATA;
    // One bit of the first byte set, so the recorded read-back differs from what was written.
    weak[0] |= 0x01;
    ASSERT_NE(weak, A_DATA);
    // A accepted, B refused, a read showing the weak byte, A written again, and a read showing it
    // right.
    CReplayUnit unit(BookOf({Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK), Sent(10, WriteOf(B, B_DATA)),
                             Got(15, REFUSED), Sent(20, ReadOf(A, 64)), Got(25, ReadDataOf(A, weak)),
                             Sent(30, WriteOf(A, A_DATA)), Got(34, STATUS_OK), Sent(40, ReadOf(A, 64)),
                             Got(45, ReadDataOf(A, A_DATA))}));
    unit.Receive(WriteOf(A, A_DATA), 0);
    unit.Receive(WriteOf(B, B_DATA), 10);
    unit.Receive(ReadOf(A, 64), 20);
    // After the first read, the flash at A holds what the recorded read returned, not the data the
    // write carried.
    EXPECT_TRUE(std::equal(weak.begin(), weak.end(), unit.Flash().begin() + A)) << "the recorded read decides";
    EXPECT_TRUE(std::all_of(unit.Flash().begin() + B, unit.Flash().begin() + B + 64, [](std::uint8_t b) {
        return b == 0xFF;
    })) << "a refused write stores nothing";
    // The second write of A, then the second read, which the record shows returned A_DATA.
    unit.Receive(WriteOf(A, A_DATA), 30);
    unit.Receive(ReadOf(A, 64), 40);
    EXPECT_EQ(
        AllDue(unit),
        (std::vector<Due>{
            {4, STATUS_OK}, {15, REFUSED}, {25, ReadDataOf(A, weak)}, {34, STATUS_OK}, {45, ReadDataOf(A, A_DATA)}}));
    // The second read-back leaves A holding the intended data.
    EXPECT_TRUE(std::equal(A_DATA.begin(), A_DATA.end(), unit.Flash().begin() + A));
    EXPECT_EQ(unit.Departures(), 0u);
}

TEST(ReplayUnit, AWriteTheRecordAcceptedButTheModelRefusesIsADeparture)
{
    // The record accepted a write of 64 bytes at A; the replay's message carries a broken checksum.
    CReplayUnit unit(BookOf({Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK)}));
    Bytes broken = WriteOf(A, A_DATA);
    // Flipping one bit three bytes before the end leaves the address and length intact. The
    // message keeps the recorded key, but its checksum no longer holds, as the first note shows.
    broken[broken.size() - 3] ^= 0x01;
    unit.Receive(broken, 0);
    // The replay keeps to the record even where the model would answer otherwise.
    EXPECT_EQ(AllDue(unit), (std::vector<Due>{{4, STATUS_OK}})) << "the record's answer still goes";
    const std::vector<std::string> notes = unit.TakeNotes();
    // One note for the checksum that differs from the record's, one for the model's different
    // answer.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("write at 0x030000 count 64, number 1: its checksum is "), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("write at 0x030000 count 64, number 1: accepted in the record, but the unit model "
                            "answers status 34"),
              std::string::npos)
        << notes[1];
    // The model refuses the broken write, so nothing reaches the flash.
    EXPECT_TRUE(std::all_of(unit.Flash().begin() + A, unit.Flash().begin() + A + 64,
                            [](std::uint8_t b) { return b == 0xFF; }));

    // The same when the record lost the write's answer: still lost, and said.
    CReplayUnit lost(BookOf({Sent(0, WriteOf(A, A_DATA))}));
    lost.Receive(broken, 0);
    // The record had no answer for this write, so none is sent, even though the model would
    // answer.
    EXPECT_FALSE(lost.NextDue().has_value());
    const std::vector<std::string> lostNotes = lost.TakeNotes();
    ASSERT_EQ(lostNotes.size(), 2u);
    EXPECT_NE(lostNotes[1].find("number 1: unanswered in the record, but the unit model answers status 34"),
              std::string::npos)
        << lostNotes[1];
}

TEST(ReplayUnit, AWriteOfOtherDataThanRecordedIsAnsweredAsRecordedAndSaid)
{
    const Bytes other = Chunk(64, 0x77);
    // Eight hex digits plus the terminating null.
    char recorded[9];
    char carried[9];
    // Formatted the way the note shows checksums, so the expected text can be assembled below.
    std::snprintf(recorded, sizeof recorded, "%08x", static_cast<unsigned>(SysExCrc32(A_DATA)));
    std::snprintf(carried, sizeof carried, "%08x", static_cast<unsigned>(SysExCrc32(other)));
    CReplayUnit unit(BookOf({Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK)}));
    unit.Receive(WriteOf(A, other), 0);
    // Other data under the same key still gets the recorded answer at its recorded time.
    EXPECT_EQ(AllDue(unit), (std::vector<Due>{{4, STATUS_OK}}));
    const std::vector<std::string> notes = unit.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(std::string("write at 0x030000 count 64, number 1: its checksum is ") + carried +
                            " where the record's is " + recorded + "; answered as recorded"),
              std::string::npos)
        << notes[0];
    // The unit stores what it was sent.
    EXPECT_TRUE(std::equal(other.begin(), other.end(), unit.Flash().begin() + A));

    // The same data as recorded says nothing.
    CReplayUnit same(BookOf({Sent(0, WriteOf(A, A_DATA)), Got(4, STATUS_OK)}));
    same.Receive(WriteOf(A, A_DATA), 0);
    // Identical data gives the same checksum, so nothing is noted.
    EXPECT_TRUE(same.TakeNotes().empty());
    EXPECT_EQ(same.Departures(), 0u);
}

TEST(ReplayUnit, ThePumpEndsAReplayOnceItsRecordIsPlayedOut)
{
    CReplayUnit unit(BookOf(std::string(RECORD)));
    // 4096 bytes each, ample for these few short frames.
    ByteRing fromHost(4096);
    ByteRing toHost(4096);
    CUnitPump pump(unit, fromHost, toHost);
    for (const Bytes* message : {&IDENTITY_REQUEST, &MODE_QUERY, &ERASE}) {
        // Each message goes in as one frame, the way the ring carries it from the port callback.
        // Step then hands it to the unit.
        ASSERT_TRUE(WriteFrame(fromHost, *message));
        pump.Step(10);
    }
    // Lets the identity and mode answers fall due; the finish has not been sent yet.
    pump.Step(1000);
    EXPECT_FALSE(pump.FinishAnswered());
    ASSERT_TRUE(WriteFrame(fromHost, FINISH));
    // Step's argument acts as the current time. A finish taken at 2000 has its recorded refusal
    // due at 3000.
    pump.Step(2000);
    EXPECT_FALSE(pump.FinishAnswered()); // its refusal is still due
    pump.Step(3000);
    // The pump sees the finish answered once that refusal has gone out to the host.
    EXPECT_TRUE(pump.FinishAnswered());
}

// The record names the updater's messages with its own decoder; the unit sorts
// them with its classifier. Both must give every message the same kind.
TEST(ReplayKinds, TheRecordsDecoderAndTheUnitsClassifierAgree)
{
    // The record's kind names for each MessageKind. The "?" only comes back for a value outside
    // the listed ones, which can never equal a decoded kind's name.
    auto simName = [](MessageKind kind) -> std::string_view {
        switch (kind) {
        case MessageKind::IdentityRequest:
            return "identity-request";
        case MessageKind::IdentityReply:
            return "identity-reply";
        case MessageKind::Acknowledgement:
            return "acknowledgement";
        case MessageKind::ModeQuery:
            return "mode-query";
        case MessageKind::Write:
            return "write";
        case MessageKind::Finish:
            return "finish";
        case MessageKind::Erase:
            return "erase";
        case MessageKind::ReadRequest:
            return "read-request";
        case MessageKind::Other:
            return "other";
        case MessageKind::Malformed:
            return "malformed";
        }
        return "?";
    };
    const Bytes write{0xF0, 0x52, 0x00, 0x64, 0x02, 0,    0,    0,    0,   0,
                      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
    // The fixed messages, then ones with other header bytes, an empty body, a missing end byte, a
    // high-bit byte, and no bytes at all. The two sides must agree on inputs that are not
    // well-formed too.
    const std::vector<Bytes> messages{IDENTITY_REQUEST,
                                      IDENTITY_REPLY,
                                      STATUS_OK,
                                      MODE_QUERY,
                                      FINISH,
                                      ERASE,
                                      write,
                                      Bytes{0xF0, 0x52, 0x00, 0x64, 0x60, 0x30, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0xF7},
                                      Bytes{0xF0, 0x52, 0x00, 0x64, 0x33, 0xF7},
                                      Bytes{0xF0, 0x7E, 0x00, 0x07, 0x01, 0xF7},
                                      Bytes{0xF0, 0x43, 0x00, 0x64, 0x02, 0xF7},
                                      Bytes{0xF0, 0xF7},
                                      Bytes{0xF0, 0x52, 0x00, 0x64, 0x02},
                                      Bytes{0xF0, 0x52, 0x80, 0x64, 0x02, 0xF7},
                                      Bytes{}};
    for (const Bytes& message : messages) {
        // Decoded as a sent message, the updater's direction, because the unit classifies what the
        // updater sends.
        EXPECT_EQ(record::KindName(record::DecodeMessage(record::Direction::Sent, message).kind),
                  simName(ClassifyMessage(message)))
            << testing::PrintToString(message);
    }
}

} // namespace
} // namespace dravo::sim
