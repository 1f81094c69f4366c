// A replayed unit: the record turned into answers per updater message, and
// those answers sent again in order with their recorded delays.
#include "sim/program/frames.h"
#include "sim/program/replay_unit.h"

#include "sim/message_kind.h"
#include "sim/program/unit_pump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dravo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using record::DecodedKind;

const Bytes IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes MODE_QUERY{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};
const Bytes FINISH{0xF0, 0x52, 0x00, 0x64, 0x04, 0xF7};
const Bytes ERASE{0xF0, 0x52, 0x00, 0x64, 0x0A, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0xF7};
const Bytes UNIT_IDENTITY_REQUEST{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
const Bytes IDENTITY_REPLY{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0, 0, 0, 0x31, 0x30, 0x30, 0x30, 0xF7};
const Bytes STATUS_OK{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
const Bytes UNIT_COMMAND{0xF0, 0x52, 0x00, 0x64, 0x05, 0xF7};
const Bytes REFUSED{0xF0, 0x52, 0x00, 0x64, 0x00, 0x30, 0xF7};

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

ReplayScript ScriptOf(const std::string& text)
{
    const record::RecordParse parsed = record::ParseRecord(text);
    EXPECT_TRUE(parsed.record) << parsed.error;
    return parsed.record ? BuildReplayScript(*parsed.record) : ReplayScript{};
}

// Every answer due by `nowMs`, in the order the unit gives them.
std::vector<Bytes> DueBy(CReplayUnit& unit, std::uint64_t nowMs)
{
    std::vector<Bytes> out;
    Bytes message;
    while (unit.PopDue(nowMs, message))
        out.push_back(message);
    return out;
}

TEST(ReplayScript, GivesEachUpdaterMessageTheAnswersThatFollowedIt)
{
    const ReplayScript script = ScriptOf(RECORD);
    ASSERT_EQ(script.atStart.size(), 1u);
    EXPECT_EQ(script.atStart[0].bytes, UNIT_IDENTITY_REQUEST);
    ASSERT_EQ(script.exchanges.size(), 4u);

    const std::vector<DecodedKind> kinds{DecodedKind::IdentityRequest, DecodedKind::ModeQuery, DecodedKind::Erase,
                                         DecodedKind::Finish};
    const std::vector<std::vector<std::uint64_t>> delays{{30}, {50, 60}, {}, {1000}};
    for (std::size_t i = 0; i < script.exchanges.size(); ++i) {
        EXPECT_EQ(script.exchanges[i].kind, kinds[i]) << i;
        std::vector<std::uint64_t> got;
        for (const ReplayAnswer& answer : script.exchanges[i].answers)
            got.push_back(answer.delayMs);
        EXPECT_EQ(got, delays[i]) << i;
    }
    EXPECT_EQ(script.exchanges[1].answers[1].bytes, UNIT_COMMAND);
    EXPECT_EQ(script.exchanges[3].answers[0].bytes, REFUSED);
}

TEST(ReplayUnit, AnswersEachMessageWithItsRecordedAnswersAndDelays)
{
    CReplayUnit unit(ScriptOf(RECORD), 7);
    // What the unit said on its own goes out at the start.
    EXPECT_EQ(unit.NextDue(), std::optional<std::uint64_t>(7));
    EXPECT_EQ(DueBy(unit, 7), std::vector<Bytes>{UNIT_IDENTITY_REQUEST});

    unit.Receive(IDENTITY_REQUEST, 1000);
    EXPECT_EQ(unit.NextDue(), std::optional<std::uint64_t>(1030));
    EXPECT_TRUE(DueBy(unit, 1029).empty());
    EXPECT_EQ(DueBy(unit, 1030), std::vector<Bytes>{IDENTITY_REPLY});

    // Arriving in two pieces, as a port may hand it over.
    unit.ReceiveBytes(std::span(MODE_QUERY).first(2), 2000);
    EXPECT_FALSE(unit.NextDue().has_value());
    unit.ReceiveBytes(std::span(MODE_QUERY).subspan(2), 2000);
    EXPECT_EQ(DueBy(unit, 2055), std::vector<Bytes>{STATUS_OK});
    EXPECT_EQ(DueBy(unit, 2060), std::vector<Bytes>{UNIT_COMMAND});

    unit.Receive(ERASE, 3000);
    EXPECT_FALSE(unit.NextDue().has_value());
    EXPECT_FALSE(unit.ReachedEnd());
    EXPECT_TRUE(unit.TakeNotes().empty());
    EXPECT_EQ(unit.Differences(), 0u);

    unit.Receive(FINISH, 4000);
    EXPECT_TRUE(DueBy(unit, 4999).empty());
    EXPECT_EQ(DueBy(unit, 5000), std::vector<Bytes>{REFUSED});
    EXPECT_TRUE(unit.ReachedEnd());
    EXPECT_EQ(unit.Received(), 4u);
    EXPECT_EQ(unit.Recorded(), 4u);
}

TEST(ReplayUnit, AnotherMessageThanRecordedIsNotedAndStillAnswered)
{
    CReplayUnit unit(ScriptOf(RECORD));
    DueBy(unit, 0);
    unit.Receive(MODE_QUERY, 100); // the record has an identity request first
    EXPECT_EQ(DueBy(unit, 130), std::vector<Bytes>{IDENTITY_REPLY});
    const std::vector<std::string> notes = unit.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("message 1 is mode-query where the record has identity-request"), std::string::npos)
        << notes[0];
    EXPECT_EQ(unit.Differences(), 1u);
    EXPECT_TRUE(unit.TakeNotes().empty()); // taken once

    unit.Receive(MODE_QUERY, 200);
    unit.Receive(ERASE, 300);
    unit.Receive(FINISH, 400);
    unit.Receive(FINISH, 500); // more than the record holds: no answer
    EXPECT_EQ(DueBy(unit, 100000).size(), 3u);
    const std::vector<std::string> beyond = unit.TakeNotes();
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_NE(beyond[0].find("message 5 (finish) is beyond the record"), std::string::npos) << beyond[0];
    EXPECT_EQ(unit.Differences(), 2u);
}

TEST(ReplayUnit, AnswersKeepTheirRecordedOrderWhenALaterOneHasAShorterDelay)
{
    // The first answer came 800 ms after its message, the second 10 ms after the next.
    const ReplayScript script = ScriptOf(R"j({"ms":0,"dir":"sent","kind":"mode-query","bytes":"f052006401f7"}
{"ms":800,"dir":"received","kind":"status-reply","bytes":"f05200640030f7"}
{"ms":900,"dir":"sent","kind":"mode-query","bytes":"f052006401f7"}
{"ms":910,"dir":"received","kind":"status-reply","bytes":"f05200640000f7"}
)j");
    CReplayUnit unit(script);
    unit.Receive(MODE_QUERY, 0);
    unit.Receive(MODE_QUERY, 100); // sooner than recorded
    EXPECT_TRUE(DueBy(unit, 799).empty());
    EXPECT_EQ(DueBy(unit, 800), (std::vector<Bytes>{REFUSED, STATUS_OK}));
}

TEST(ReplayUnit, ThePumpEndsAReplayOnceItsRecordIsPlayedOut)
{
    CReplayUnit unit(ScriptOf(RECORD));
    ByteRing fromHost(4096);
    ByteRing toHost(4096);
    CUnitPump pump(unit, fromHost, toHost);
    for (const Bytes* message : {&IDENTITY_REQUEST, &MODE_QUERY, &ERASE}) {
        ASSERT_TRUE(WriteFrame(fromHost, *message));
        pump.Step(10);
    }
    pump.Step(1000);
    EXPECT_FALSE(pump.FinishAnswered());
    ASSERT_TRUE(WriteFrame(fromHost, FINISH));
    pump.Step(2000);
    EXPECT_FALSE(pump.FinishAnswered()); // its refusal is still due
    pump.Step(3000);
    EXPECT_TRUE(pump.FinishAnswered());
}

// The record names the updater's messages with its own decoder; the unit sorts
// them with its classifier. Both must give every message the same kind.
TEST(ReplayKinds, TheRecordsDecoderAndTheUnitsClassifierAgree)
{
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
        EXPECT_EQ(record::KindName(record::DecodeMessage(record::Direction::Sent, message).kind),
                  simName(ClassifyMessage(message)))
            << testing::PrintToString(message);
    }
}

} // namespace
} // namespace dravo::sim
