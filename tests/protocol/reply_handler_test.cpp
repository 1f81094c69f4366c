/*
 * Drives the reply handler through the ReplyHandlerTest fixture: each test pushes messages into
 * the fake window's queue, runs one poll tick, then checks the shared UpdateState, the completion
 * signal and the answers recorded as sent. A parameter table covers each branch with m_model at
 * its starting 0x64 and no model accepted, and a sweep sends every command byte below 0x80. Other
 * tests cover switching the model byte, several messages in one tick, failed sends and calling
 * HandleReply directly with too little room. The read data tests mark the start of the read-back
 * buffer so each can see exactly which bytes a reply wrote and which it left alone.
 */
#include "protocol/messages.h"
#include "tests/protocol/reply_test_support.h"

#include <algorithm>
#include <random>
#include <string>

namespace dravo::test {
namespace {

// Answers built with model byte 0x64; accepted and refused differ only in byte 5, 0x00 against
// 0x01.
const Bytes ACK_ACCEPTED_64{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
const Bytes ACK_REFUSED_64{0xF0, 0x52, 0x00, 0x64, 0x00, 0x01, 0xF7};
// The identity answer while m_acceptedModel is still 0: byte 6 carries the accepted model, which
// IdentityRequestCarriesTheAcceptedModel shows as 0x62 once one is set.
const Bytes IDENTITY_REPLY_NONE{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00,
                                0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};

// One message received with m_model 0x64 and nothing accepted yet.
struct OneMessage {
    // Also used as the test's name by the suite's name generator, so each must be a distinct valid
    // identifier.
    const char* name;
    Bytes message;
    std::int32_t status; // STATUS_BEFORE when the message must leave it alone
    // Whether the completion signal must be up after the tick; Raised takes it, so it can be
    // checked only once.
    bool raised;
    // Every answer the handler tried to send, in order; empty means it stayed silent.
    std::vector<Bytes> sent;
    // Only identity replies set the reported model, so the default makes every other case check
    // that it was left alone.
    std::uint8_t reported = REPORTED_BEFORE;
};

// Name the case in failure messages instead of dumping its bytes.
void PrintTo(const OneMessage& c, std::ostream* os)
{
    *os << c.name;
}

class EachBranch : public ReplyHandlerTest, public testing::WithParamInterface<OneMessage> {};

// One message per case, then the case's expectations plus checks that hold for every row.
TEST_P(EachBranch, StatusSignalAndAnswer)
{
    const OneMessage& c = GetParam();
    Receive(c.message);
    EXPECT_EQ(window.state.m_replyStatus.load(), c.status);
    EXPECT_EQ(Raised(), c.raised);
    EXPECT_EQ(window.sent, c.sent);
    EXPECT_EQ(window.state.m_reportedModel.load(), c.reported);
    // No row is a read data reply that checks, so nothing may be counted as read.
    EXPECT_EQ(window.state.m_readCount.load(), 0);
    EXPECT_EQ(window.state.m_model.load(), 0x64) << "only the worker changes the model byte";
    // A reported model is recorded but never promoted to the accepted one here.
    EXPECT_EQ(window.state.m_acceptedModel.load(), 0x00);
}

// Byte 4 picks the branch: 0x00 is a status with byte 5 as its code, 0x02 is done whatever
// follows, 0x01, 0x04 and 0x05 are answered with an acceptance, 0x03 is dropped, other commands
// are refused, and 0x60 only stores data when bytes 5 and 6 are 0x04 and 0x30. Byte 2 is not
// examined, and a status raises the signal while an answered command does not. For universal
// messages byte 3 must be 0x06; identity replies report byte 6 whatever byte 5 holds.
INSTANTIATE_TEST_SUITE_P(
    ReplyHandler, EachBranch,
    testing::Values(
        // Status and done replies.
        OneMessage{"StatusAccepted", {0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7}, 0, true, {}},
        OneMessage{"StatusNotInUpdateMode", {0xF0, 0x52, 0x00, 0x64, 0x00, 0x0B, 0xF7}, 11, true, {}},
        OneMessage{"StatusErrorCode", {0xF0, 0x52, 0x00, 0x64, 0x00, 0x7F, 0xF7}, 127, true, {}},
        OneMessage{"StatusByte2NotExamined", {0xF0, 0x52, 0x7F, 0x64, 0x00, 0x05, 0xF7}, 5, true, {}},
        OneMessage{"DoneReply", {0xF0, 0x52, 0x00, 0x64, 0x02, 0xF7}, 0, true, {}},
        OneMessage{"DoneReplyWithMoreBytes", {0xF0, 0x52, 0x00, 0x64, 0x02, 0x11, 0x22, 0xF7}, 0, true, {}},
        // Unit commands.
        OneMessage{"UnitCommand01", {0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7}, STATUS_BEFORE, false, {ACK_ACCEPTED_64}},
        OneMessage{"UnitCommand04", {0xF0, 0x52, 0x00, 0x64, 0x04, 0xF7}, STATUS_BEFORE, false, {ACK_ACCEPTED_64}},
        OneMessage{
            "UnitCommand05", {0xF0, 0x52, 0x00, 0x64, 0x05, 0x33, 0xF7}, STATUS_BEFORE, false, {ACK_ACCEPTED_64}},
        OneMessage{"UnitCommand03Ignored", {0xF0, 0x52, 0x00, 0x64, 0x03, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"Command06", {0xF0, 0x52, 0x00, 0x64, 0x06, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"Command0A", {0xF0, 0x52, 0x00, 0x64, 0x0A, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"Command5F", {0xF0, 0x52, 0x00, 0x64, 0x5F, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"Command61", {0xF0, 0x52, 0x00, 0x64, 0x61, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"Command7F", {0xF0, 0x52, 0x00, 0x64, 0x7F, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        // Command 0x60 that is not a flash read data reply.
        OneMessage{"ReadOtherSubCommand", {0xF0, 0x52, 0x00, 0x64, 0x60, 0x05, 0x30, 0xF7}, STATUS_BEFORE, true, {}},
        OneMessage{
            "ReadRequestEchoed",
            {0xF0, 0x52, 0x00, 0x64, 0x60, 0x30, 0x7C, 0x5F, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF7},
            STATUS_BEFORE,
            true,
            {}},
        OneMessage{"ReadOtherSpace",
                   {0xF0, 0x52, 0x00, 0x64, 0x60, 0x04, 0x31, 0x00, 0x00, 0x04, 0x00,
                    0x00, 0x31, 0x2E, 0x30, 0x30, 0x12, 0x25, 0x03, 0x6B, 0x05, 0xF7},
                   REPLY_PENDING,
                   true,
                   {}},
        // Other model bytes; before identification only 0x64 is taken.
        OneMessage{"StatusModel62", {0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"StatusModel00", {0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"UnitCommandModel62", {0xF0, 0x52, 0x00, 0x62, 0x01, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"CommandModel62", {0xF0, 0x52, 0x00, 0x62, 0x06, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"ReadModel62", {0xF0, 0x52, 0x00, 0x62, 0x60, 0x04, 0x30, 0xF7}, STATUS_BEFORE, false, {}},
        // Universal messages.
        OneMessage{
            "IdentityRequest", {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, STATUS_BEFORE, false, {IDENTITY_REPLY_NONE}},
        OneMessage{"IdentityRequestAllCall",
                   {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
                   STATUS_BEFORE,
                   false,
                   {IDENTITY_REPLY_NONE}},
        OneMessage{"IdentityReply",
                   {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7},
                   0,
                   true,
                   {},
                   0x62},
        OneMessage{"IdentityReplyOtherMaker", {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x64, 0xF7}, 0, true, {}, 0x64},
        OneMessage{"IdentityReplyMakerZero", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x05, 0xF7}, 0, true, {}, 0x05},
        OneMessage{"UniversalSub00", {0xF0, 0x7E, 0x00, 0x06, 0x00, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"UniversalSub03", {0xF0, 0x7E, 0x00, 0x06, 0x03, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"UniversalSub7F", {0xF0, 0x7E, 0x00, 0x06, 0x7F, 0xF7}, STATUS_BEFORE, false, {ACK_REFUSED_64}},
        OneMessage{"UniversalNotGeneralInfo", {0xF0, 0x7E, 0x00, 0x07, 0x01, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"UniversalIdentityReplyUnderOtherByte3",
                   {0xF0, 0x7E, 0x00, 0x05, 0x02, 0x52, 0x62, 0xF7},
                   STATUS_BEFORE,
                   false,
                   {}},
        // Nothing the handler knows.
        OneMessage{"NoteOn", {0x90, 0x3C, 0x64}, STATUS_BEFORE, false, {}},
        OneMessage{"StatusWithoutF0", {0x52, 0x00, 0x64, 0x00, 0x00, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"LoneF7", {0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"RealTimeUniversal", {0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7}, STATUS_BEFORE, false, {}},
        OneMessage{"OtherManufacturer", {0xF0, 0x41, 0x00, 0x64, 0x00, 0x00, 0xF7}, STATUS_BEFORE, false, {}}),
    [](const testing::TestParamInfo<OneMessage>& p) { return std::string(p.param.name); });

// Sweeps all 128 command bytes with byte 5 fixed at 0x00, so command 0x60 never has the 0x04 a
// read data reply needs and only raises the signal.
TEST_F(ReplyHandlerTest, EveryManufacturerCommandLandsInItsBranch)
{
    for (int command = 0; command < 0x80; ++command) {
        SCOPED_TRACE(command);
        // Reset per iteration so one command's answer or status cannot satisfy the next; the
        // signal needs no reset because every case of the switch calls Raised, which takes it.
        window.sent.clear();
        window.state.m_replyStatus = STATUS_BEFORE;
        const auto cmd = static_cast<std::uint8_t>(command);
        Receive(Bytes{0xF0, 0x52, 0x00, 0x64, cmd, 0x00, 0xF7});
        switch (command) {
        case 0x00: // status 0
        case 0x02: // done
            EXPECT_TRUE(Raised());
            EXPECT_EQ(window.state.m_replyStatus.load(), 0);
            EXPECT_TRUE(window.sent.empty());
            break;
        case 0x60: // byte 5 is not 0x04: signal only
            EXPECT_TRUE(Raised());
            EXPECT_EQ(window.state.m_replyStatus.load(), STATUS_BEFORE);
            EXPECT_TRUE(window.sent.empty());
            break;
        case 0x03:
            EXPECT_FALSE(Raised());
            EXPECT_TRUE(window.sent.empty());
            break;
        case 0x01:
        case 0x04:
        case 0x05:
            EXPECT_FALSE(Raised());
            EXPECT_EQ(window.sent, std::vector<Bytes>{ACK_ACCEPTED_64});
            break;
        // Every remaining command, from 0x06 to 0x5F and from 0x61 up, is refused without touching
        // the status.
        default:
            EXPECT_FALSE(Raised());
            EXPECT_EQ(window.sent, std::vector<Bytes>{ACK_REFUSED_64});
            EXPECT_EQ(window.state.m_replyStatus.load(), STATUS_BEFORE);
            break;
        }
    }
}

// The table shows a message is taken exactly when byte 3 equals m_model, whatever that value is.
struct ModelCase {
    std::uint8_t model; // m_model
    std::uint8_t byte3; // of the received message
    bool taken;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << "model " << int{c.model} << ", byte 3 " << int{c.byte3};
}

class ModelByte : public ReplyHandlerTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(ModelByte, OnlyTheCurrentModelIsHeard)
{
    const ModelCase& c = GetParam();
    // m_acceptedModel stays 0 here, so being heard depends on m_model alone.
    window.state.m_model = c.model;
    Receive(Bytes{0xF0, 0x52, 0x00, c.byte3, 0x00, 0x0B, 0xF7});
    EXPECT_EQ(Raised(), c.taken);
    EXPECT_EQ(window.state.m_replyStatus.load(), c.taken ? 11 : STATUS_BEFORE);

    // Command 0x04 is answered, and the answer carries m_model in byte 3.
    Receive(Bytes{0xF0, 0x52, 0x00, c.byte3, 0x04, 0xF7});
    if (c.taken)
        EXPECT_EQ(window.sent, std::vector<Bytes>({{0xF0, 0x52, 0x00, c.model, 0x00, 0x00, 0xF7}}))
            << "acknowledged with the current model byte";
    else
        EXPECT_TRUE(window.sent.empty());
}

// The 0x10 row shows any value works, not only MODEL_FIRST and MODEL_SECOND.
INSTANTIATE_TEST_SUITE_P(ReplyHandler, ModelByte,
                         testing::Values(ModelCase{0x64, 0x64, true}, ModelCase{0x64, 0x62, false},
                                         ModelCase{0x64, 0x00, false}, ModelCase{0x62, 0x62, true},
                                         ModelCase{0x62, 0x64, false}, ModelCase{0x10, 0x10, true}));

// With a model accepted, the identity answer puts it in byte 6 where IDENTITY_REPLY_NONE has 0x00;
// answering raises no signal.
TEST_F(ReplyHandlerTest, IdentityRequestCarriesTheAcceptedModel)
{
    window.state.m_model = 0x62;
    window.state.m_acceptedModel = 0x62;
    Receive(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
    const Bytes expected{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};
    EXPECT_EQ(window.sent, std::vector<Bytes>{expected});
    EXPECT_FALSE(Raised());
}

// Sub-command 0x05 is refused with the plain refusal, built from m_model 0x62 in byte 3.
TEST_F(ReplyHandlerTest, UnknownUniversalIsRefusedWithTheCurrentModel)
{
    window.state.m_model = 0x62;
    Receive(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x05, 0xF7});
    EXPECT_EQ(window.sent, std::vector<Bytes>({{0xF0, 0x52, 0x00, 0x62, 0x00, 0x01, 0xF7}}));
}

// Six queued messages take one tick: two statuses, a refused command, a note message, an answered
// command and an identity request.
TEST_F(ReplyHandlerTest, SeveralMessagesInOneTickInArrivalOrder)
{
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7});
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x06, 0xF7});
    window.Push({0x90, 0x3C, 0x64});
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x00, 0x07, 0xF7});
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7});
    window.Push({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
    Tick();
    // Answers leave in queue order; the note message and the statuses add none.
    EXPECT_EQ(window.sent, (std::vector<Bytes>{ACK_REFUSED_64, ACK_ACCEPTED_64, IDENTITY_REPLY_NONE}));
    EXPECT_EQ(window.state.m_replyStatus.load(), 7) << "the later status wins";
    EXPECT_TRUE(Raised());
    EXPECT_FALSE(Raised()) << "one auto-reset signal, not a count";
}

TEST_F(ReplyHandlerTest, IdentifyThenTalkToTheSecondModel)
{
    // What an update does around the handler: identify, then switch the model byte.
    Receive(Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7});
    ASSERT_TRUE(Raised());
    // The test plays the worker here: the handler only records the reported model, and copying it
    // into m_model is what lets 0x62 messages be heard.
    window.state.m_model = window.state.m_reportedModel.load();
    window.state.m_acceptedModel = window.state.m_reportedModel.load();

    window.Push({0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7}); // old model byte: not heard
    window.Push({0xF0, 0x52, 0x00, 0x62, 0x00, 0x0B, 0xF7});
    // Both arrive in one tick; status 11 with the signal up shows the old-model status 5 was
    // dropped rather than overwritten.
    Tick();
    EXPECT_TRUE(Raised());
    EXPECT_EQ(window.state.m_replyStatus.load(), 11);
}

TEST_F(ReplyHandlerTest, FailedAutomaticAnswerIsIgnored)
{
    // Every send now reports failure; window.sent still records each attempt, so the expectation
    // below counts tries, not successes.
    window.sendResult = -1;
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7});
    window.Push({0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7});
    window.Push({0xF0, 0x52, 0x00, 0x64, 0x00, 0x05, 0xF7});
    Tick();
    EXPECT_EQ(window.sent, (std::vector<Bytes>{ACK_ACCEPTED_64, IDENTITY_REPLY_NONE})) << "each tried once";
    EXPECT_EQ(window.state.m_replyStatus.load(), 5) << "the messages behind still handled";
    EXPECT_TRUE(Raised());
}

// With nothing queued a tick sends nothing, raises nothing and leaves the status at its sentinel.
TEST_F(ReplyHandlerTest, EmptyQueueDoesNothing)
{
    Tick();
    EXPECT_TRUE(window.sent.empty());
    EXPECT_FALSE(Raised());
    EXPECT_EQ(window.state.m_replyStatus.load(), STATUS_BEFORE);
}

TEST_F(ReplyHandlerTest, HandleReplyWithNothingOrNoRoomToAnswer)
{
    // HandleReply takes one message and the buffer to build an answer in; an empty message with no
    // buffer must do nothing.
    HandleReply(window, {}, {});
    const Bytes request{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    // The identity answer is 15 bytes, so 14 leaves it one byte short.
    std::array<std::uint8_t, 14> tooSmall{};
    HandleReply(window, request, tooSmall);
    EXPECT_TRUE(window.sent.empty()) << "an answer that does not fit is not sent half-built";
    EXPECT_FALSE(Raised());
}

// Read data replies.

class ReadReplyTest : public ReplyHandlerTest {
protected:
    void SetUp() override
    {
        ReplyHandlerTest::SetUp();
        // Marks the first 64 bytes so a test can see where a reply stopped writing; bytes past
        // that are only compared against data written there.
        std::fill_n(window.state.m_readBack.get(), 64, FILL);
    }
    std::uint8_t ReadBack(std::size_t i) const { return window.state.m_readBack[i]; }
    Bytes ReadBackRange(std::size_t from, std::size_t n) const
    {
        // Copies n bytes starting at from out of the heap buffer; callers keep from + n within
        // READ_BACK_SIZE.
        return {window.state.m_readBack.get() + from, window.state.m_readBack.get() + from + n};
    }

    static constexpr std::uint8_t FILL = 0xEE;
};

TEST_F(ReadReplyTest, FourBytesWithGoodChecksum)
{
    // The boot region's version stamp "1.00", packed and checksummed by hand.
    Receive(Bytes{0xF0, 0x52, 0x00, 0x64, 0x60, 0x04, 0x30, 0x00, 0x00, 0x04, 0x00,
                  0x00, 0x31, 0x2E, 0x30, 0x30, 0x12, 0x25, 0x03, 0x6B, 0x05, 0xF7});
    EXPECT_TRUE(Raised());
    EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_OK);
    EXPECT_EQ(window.state.m_readCount.load(), 4);
    // Only 4 bytes land at the start; the fifth still holds the marker.
    EXPECT_EQ(ReadBackRange(0, 5), (Bytes{0x31, 0x2E, 0x30, 0x30, FILL}));
    EXPECT_TRUE(window.sent.empty());
}

TEST_F(ReadReplyTest, StoredAtTheReadCountAndAppended)
{
    // Data goes at the current read count, not at 0: the first 4 bytes fill 10..13, the next 2
    // fill 14..15, leaving the count at 16 and the markers at 9 and 16 untouched.
    window.state.m_readCount = 10;
    const Bytes first{0x80, 0x01, 0xFF, 0x7F};
    const Bytes second{0xAB, 0xCD};
    Receive(ReadReply(first));
    ASSERT_TRUE(Raised());
    Receive(ReadReply(second));
    ASSERT_TRUE(Raised());
    EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_OK);
    EXPECT_EQ(window.state.m_readCount.load(), 16);
    EXPECT_EQ(ReadBackRange(9, 8), (Bytes{FILL, 0x80, 0x01, 0xFF, 0x7F, 0xAB, 0xCD, FILL}));
}

TEST_F(ReadReplyTest, LengthsAroundGroupBoundaries)
{
    // Fixed seed keeps the data the same from run to run.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::int32_t expectedCount = 0;
    // 127 fills only the low length byte (l0 0x7F, l1 0) and 128 is the first to need the high one
    // (l0 0, l1 1); the others sit on each side of 7 and 14. Data accumulates, so after all ten
    // the count is 4415.
    for (std::size_t length : {1u, 6u, 7u, 8u, 13u, 14u, 15u, 127u, 128u, 4096u}) {
        SCOPED_TRACE(length);
        Bytes data(length);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(byte(rng));
        // Reset so each length must set REPLY_OK on its own.
        window.state.m_replyStatus = STATUS_BEFORE;
        Receive(ReadReply(data));
        EXPECT_TRUE(Raised());
        EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_OK);
        EXPECT_EQ(ReadBackRange(static_cast<std::size_t>(expectedCount), length), data);
        expectedCount += static_cast<std::int32_t>(length);
        EXPECT_EQ(window.state.m_readCount.load(), expectedCount);
    }
}

TEST_F(ReadReplyTest, EmptyReplyWithItsChecksumIsGoodAndStoresNothing)
{
    window.state.m_readCount = 3;
    // A zero length with its checksum: it checks, so the status is REPLY_OK, yet the count stays 3
    // because nothing is appended.
    Receive(Bytes{0xF0, 0x52, 0x00, 0x64, 0x60, 0x04, 0x30, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F,
                  0xF7});
    EXPECT_TRUE(Raised());
    EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_OK);
    EXPECT_EQ(window.state.m_readCount.load(), 3);
}

// A reply that does not check: status 1, signal raised, nothing stored at all.
struct BadReadCase {
    const char* name;
    // Offset into the message ReadReply builds from the four bytes below; the layout is noted at
    // the instantiation.
    std::size_t index; // into the good 4-byte reply
    std::uint8_t flip; // bits flipped there
};

// Name the case in failure messages instead of dumping its bytes.
void PrintTo(const BadReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadReadReply : public ReadReplyTest, public testing::WithParamInterface<BadReadCase> {};

TEST_P(BadReadReply, LeavesReadBackAndCountAlone)
{
    const Bytes data{0x31, 0x2E, 0x30, 0x30};
    Bytes m = ReadReply(data);
    // Flipping bits anywhere from the length to the checksum must make the reply fail the check.
    m[GetParam().index] ^= GetParam().flip;
    // A nonzero count shows a failed reply neither resets nor advances it.
    window.state.m_readCount = 2;
    Receive(m);
    EXPECT_TRUE(Raised());
    // The signal is still raised, so a waiting worker wakes and sees the failure.
    EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_PENDING);
    EXPECT_EQ(window.state.m_readCount.load(), 2);
    EXPECT_EQ(ReadBackRange(0, 8), Bytes(8, FILL)) << "not even past the read count";
}

// Layout of the good reply: 11 header bytes, 5 packed (11..15), checksum 16..20, F7.
INSTANTIATE_TEST_SUITE_P(ReplyHandler, BadReadReply,
                         testing::Values(BadReadCase{"ChecksumFirstByte", 16, 0x01},
                                         BadReadCase{"ChecksumLastByte", 20, 0x08},
                                         BadReadCase{"HighBitByte", 11, 0x40}, BadReadCase{"DataByte", 13, 0x01},
                                         BadReadCase{"LengthByte", 9, 0x01}),
                         [](const testing::TestParamInfo<BadReadCase>& p) { return std::string(p.param.name); });

struct RoomCase {
    const char* name;
    // Signed so a negative count can be set.
    std::int32_t readCount;
    std::size_t length;
    // When false the reply is handled like one that does not check: REPLY_PENDING and the count
    // unchanged.
    bool stored;
};

// Name the case in failure messages instead of dumping its bytes.
void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadBackRoom : public ReadReplyTest, public testing::WithParamInterface<RoomCase> {};

TEST_P(ReadBackRoom, NeverWritesPastTheBuffer)
{
    const RoomCase& c = GetParam();
    // 0x5A differs from the marker, so stored bytes are told apart from untouched ones.
    const Bytes data(c.length, 0x5A);
    window.state.m_readCount = c.readCount;
    Receive(ReadReply(data));
    EXPECT_TRUE(Raised());
    if (c.stored) {
        EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_OK);
        EXPECT_EQ(window.state.m_readCount.load(), c.readCount + static_cast<std::int32_t>(c.length));
        EXPECT_EQ(ReadBackRange(static_cast<std::size_t>(c.readCount), c.length), data);
    } else {
        EXPECT_EQ(window.state.m_replyStatus.load(), REPLY_PENDING);
        EXPECT_EQ(window.state.m_readCount.load(), c.readCount);
    }
}

// READ_BACK_SIZE as a signed count so cases can step below zero and past the end.
constexpr auto END = static_cast<std::int32_t>(READ_BACK_SIZE);

// A reply is stored only when the count is at least 0 and count + length stays within END: END - 3
// + 4 is END + 1, one too many, while -1 + 1 is 0 yet still refused. 0x3FFF, 16383, is the largest
// length ReadReply's two 7-bit length bytes carry (0x7F + 0x7F * 128).
INSTANTIATE_TEST_SUITE_P(ReplyHandler, ReadBackRoom,
                         testing::Values(RoomCase{"FitsExactly", END - 4, 4, true},
                                         RoomCase{"OneByteTooMany", END - 3, 4, false}, RoomCase{"Full", END, 1, false},
                                         RoomCase{"LargestFitsExactly", END - 0x3FFF, 0x3FFF, true},
                                         RoomCase{"LargestOneTooMany", END - 0x3FFE, 0x3FFF, false},
                                         RoomCase{"CountPastTheEnd", END + 1, 1, false},
                                         RoomCase{"NegativeCount", -1, 1, false}),
                         [](const testing::TestParamInfo<RoomCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace dravo::test
