// Which answers the worker's open exchange takes: of the kind its message
// expects, arrived after the message was sent, one per exchange; and what an
// answer whose wait ran out does when it comes late.
#include "tests/protocol/reply_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace dravo::test {
namespace {

const Bytes STATUS_OK{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
const Bytes STATUS_REFUSED{0xF0, 0x52, 0x00, 0x64, 0x00, 0x07, 0xF7};
const Bytes DONE{0xF0, 0x52, 0x00, 0x64, 0x02, 0xF7};
const Bytes READ_WITHOUT_DATA{0xF0, 0x52, 0x00, 0x64, 0x60, 0x00, 0xF7};
const Bytes IDENTITY_REPLY{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};
const Bytes IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes UNIT_COMMAND{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};

Answer Status(std::int32_t status)
{
    return Answer{AnswerKind::Status, status};
}

// Each message the unit may send, against each kind of exchange.
TEST(ExchangeSlot, TakesOnlyTheKindItsMessageExpects)
{
    struct Case {
        const char* name;
        Bytes message;
        AnswerKind expect;
        bool taken;
    };
    const Case cases[] = {
        {"status for a write", STATUS_OK, AnswerKind::Status, true},
        {"refusal for a write", STATUS_REFUSED, AnswerKind::Status, true},
        {"done for a write", DONE, AnswerKind::Status, true},
        {"read without data for a write", READ_WITHOUT_DATA, AnswerKind::Status, false},
        {"identity reply for a write", IDENTITY_REPLY, AnswerKind::Status, false},
        {"status for a read", STATUS_OK, AnswerKind::ReadData, false},
        {"refusal for a read", STATUS_REFUSED, AnswerKind::ReadData, true},
        {"read without data for a read", READ_WITHOUT_DATA, AnswerKind::ReadData, true},
        {"status for an identity request", STATUS_OK, AnswerKind::Identity, false},
        {"identity reply for an identity request", IDENTITY_REPLY, AnswerKind::Identity, true},
        {"the unit's identity request", IDENTITY_REQUEST, AnswerKind::Identity, false},
        {"a unit command for a write", UNIT_COMMAND, AnswerKind::Status, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.state.m_exchange.Open(c.expect, window.ArrivalCount());
        window.Push(c.message);
        OnPollTimer(window);
        EXPECT_EQ(window.state.m_exchange.Answered(), c.taken);
        const std::optional<Answer> answer = window.state.m_exchange.Close();
        ASSERT_EQ(answer.has_value(), c.taken);
        if (answer && c.message != STATUS_REFUSED) {
            EXPECT_EQ(answer->kind, c.expect);
        }
    }
}

TEST(ExchangeSlot, AnAnswerQueuedBeforeTheSendAnswersNothing)
{
    FakeWindow window;
    window.Push(STATUS_OK); // a stale answer, not yet handled when the next message goes out
    window.state.m_doneEvent.Set();
    window.state.m_exchange.Open(AnswerKind::Status, window.ArrivalCount());
    OnPollTimer(window);
    EXPECT_FALSE(window.state.m_exchange.Answered());

    window.Push(STATUS_REFUSED);
    OnPollTimer(window);
    const std::optional<Answer> answer = window.state.m_exchange.Close();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 7);
}

TEST(ExchangeSlot, OneAnswerPerExchangeAndNoneWhenClosed)
{
    FakeWindow window;
    CExchangeSlot& slot = window.state.m_exchange;
    slot.Open(AnswerKind::Status, window.ArrivalCount());
    window.Push(STATUS_OK);
    window.Push(STATUS_REFUSED); // the same answer twice, or another one behind it
    OnPollTimer(window);
    std::optional<Answer> answer = slot.Close();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, REPLY_OK);
    EXPECT_EQ(slot.Owed(AnswerKind::Status), 0u);

    // Nothing open: an answer is dropped.
    window.Push(STATUS_OK);
    OnPollTimer(window);
    EXPECT_FALSE(slot.Close());
}

TEST(ExchangeSlot, AnAnswerWhoseWaitRanOutIsOwedAndAbsorbedWhenItComes)
{
    CExchangeSlot slot;
    slot.Open(AnswerKind::Status, 10);
    EXPECT_FALSE(slot.Close()); // timed out
    EXPECT_EQ(slot.Owed(AnswerKind::Status), 1u);
    EXPECT_EQ(slot.Owed(AnswerKind::Identity), 0u);

    // The late answer comes while an exchange of another kind waits.
    slot.Open(AnswerKind::Identity, 11);
    EXPECT_FALSE(slot.Offer(Status(REPLY_OK), 12));
    EXPECT_EQ(slot.Owed(AnswerKind::Status), 0u);
    Answer identity{AnswerKind::Identity, REPLY_OK};
    EXPECT_TRUE(slot.Offer(identity, 13));
    EXPECT_TRUE(slot.Close());
}

TEST(ExchangeSlot, ResendsWithinOneWaitOweTheAnswersNotTaken)
{
    CExchangeSlot slot;
    slot.Open(AnswerKind::Status, 0);
    EXPECT_FALSE(slot.Close()); // a write's answer went missing before the checkpoint
    slot.Open(AnswerKind::Identity, 0);
    slot.NoteResend();
    slot.NoteResend();
    Answer identity{AnswerKind::Identity, REPLY_OK};
    EXPECT_TRUE(slot.Offer(identity, 1));
    EXPECT_TRUE(slot.Close());
    EXPECT_EQ(slot.Owed(AnswerKind::Identity), 2u);
    // The checkpoint was answered: the write's answer is lost for good, but
    // the answers to the checkpoint's own resends come after the one taken.
    slot.ForgiveOwed();
    EXPECT_EQ(slot.Owed(AnswerKind::Status), 0u);
    EXPECT_EQ(slot.Owed(AnswerKind::Identity), 2u);
    EXPECT_FALSE(slot.Offer(identity, 2));
    EXPECT_EQ(slot.Owed(AnswerKind::Identity), 1u);
}

// A read checkpoint resent within its wait, answered late (a 38 s erase
// ahead of it): the second copy's answer comes after the next checkpoint
// went out and must pay its debt, not answer that checkpoint.
TEST(ExchangeSlot, AResentReadsSecondAnswerNeverAnswersTheNextRead)
{
    Answer oneByte{AnswerKind::ReadData, REPLY_OK};
    oneByte.dataLength = 1;
    Answer twoBytes = oneByte;
    twoBytes.dataLength = 2;

    CExchangeSlot slot;
    slot.Open(AnswerKind::ReadData, 0, 1);
    slot.NoteResend();
    EXPECT_TRUE(slot.Offer(oneByte, 1));
    EXPECT_TRUE(slot.Close());
    slot.ForgiveOwed();
    EXPECT_EQ(slot.Owed(AnswerKind::ReadData), 1u);

    slot.Open(AnswerKind::ReadData, 1, 2);
    EXPECT_FALSE(slot.Offer(oneByte, 2));
    EXPECT_EQ(slot.Owed(AnswerKind::ReadData), 0u);
    EXPECT_FALSE(slot.TakeStrayRead());
    EXPECT_TRUE(slot.Offer(twoBytes, 3));
    EXPECT_EQ(slot.Close()->dataLength, 2u);
}

TEST(ExchangeSlot, ReadReplyTellsWhereItsDataWent)
{
    FakeWindow window;
    window.state.m_readCount = 8;
    window.state.m_exchange.Open(AnswerKind::ReadData, window.ArrivalCount());
    const Bytes data{0x31, 0x2E, 0x30, 0x30};
    window.Push(ReadReply(data));
    OnPollTimer(window);
    const std::optional<Answer> answer = window.state.m_exchange.Close();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, REPLY_OK);
    EXPECT_EQ(answer->dataOffset, 8u);
    EXPECT_EQ(answer->dataLength, 4u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), window.state.m_readBack.get() + 8));
}

// A status answer that nobody waits for and nobody is owed proves that some
// answer taken before belonged to another message; one that pays a debt, an
// answer taken, or a stray reply of another kind proves nothing of the sort.
// Read data nobody waits for and nobody is owed is kept as a stray read: the
// unit may have sent it in place of a status answer.
TEST(ExchangeSlot, AStatusAnswerNobodyIsOwedMarksTheSidesOutOfStep)
{
    struct Case {
        const char* name;
        std::function<void(CExchangeSlot&)> before; // what happened before the answer came
        Answer answer;
        bool outOfStep;
        bool strayRead = false;
    };
    const Answer readNoData{AnswerKind::ReadData, REPLY_OK};
    const Answer identity{AnswerKind::Identity, REPLY_OK};
    const Case cases[] = {
        {"taken by the open exchange", [](CExchangeSlot& s) { s.Open(AnswerKind::Status, 0); }, Status(0), false},
        {"a copy after the answer was taken",
         [](CExchangeSlot& s) {
             s.Open(AnswerKind::Status, 0);
             (void)s.Offer(Status(0), 1);
         },
         Status(0), true},
        {"late, owed after a time-out",
         [](CExchangeSlot& s) {
             s.Open(AnswerKind::Status, 0);
             (void)s.Close();
         },
         Status(0), false},
        {"with nothing open or owed", [](CExchangeSlot&) {}, Status(0), true},
        {"a refusal while a read waits, a status answer being owed",
         [](CExchangeSlot& s) {
             s.Open(AnswerKind::Status, 0);
             (void)s.Close();
             s.Open(AnswerKind::ReadData, 0, 4);
         },
         Status(7), false},
        {"a stray read reply", [](CExchangeSlot&) {}, readNoData, false, true},
        {"a read reply while a write waits", [](CExchangeSlot& s) { s.Open(AnswerKind::Status, 0); }, readNoData, false,
         true},
        {"a read reply taken by its read", [](CExchangeSlot& s) { s.Open(AnswerKind::ReadData, 0); }, readNoData, false,
         false},
        {"a late read reply, owed after a time-out",
         [](CExchangeSlot& s) {
             s.Open(AnswerKind::ReadData, 0);
             (void)s.Close();
         },
         readNoData, false, false},
        {"a stray identity reply", [](CExchangeSlot&) {}, identity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExchangeSlot slot;
        c.before(slot);
        (void)slot.Offer(c.answer, 5);
        EXPECT_EQ(slot.OutOfStep(), c.outOfStep);
        EXPECT_EQ(slot.TakeOutOfStep(), c.outOfStep);
        EXPECT_FALSE(slot.TakeOutOfStep()); // taken once
        EXPECT_EQ(slot.TakeStrayRead(), c.strayRead);
        EXPECT_FALSE(slot.TakeStrayRead());
    }
}

// While a checkpoint waits after a time-out, the first owed answer of the
// watched kind is the late answer of the message that timed out.
TEST(ExchangeSlot, KeepsTheLateAnswerThatComesDuringACheckpoint)
{
    CExchangeSlot slot;
    slot.Open(AnswerKind::Status, 0);
    EXPECT_FALSE(slot.Close()); // an erase's wait ran out
    slot.WatchLate(AnswerKind::Status);
    slot.Open(AnswerKind::ReadData, 1, 3); // the checkpoint
    EXPECT_FALSE(slot.Offer(Status(7), 2));
    Answer data{AnswerKind::ReadData, REPLY_OK};
    data.dataLength = 3;
    EXPECT_TRUE(slot.Offer(data, 3));
    EXPECT_TRUE(slot.Close());
    const std::optional<Answer> late = slot.TakeLate();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 7);
    EXPECT_FALSE(slot.TakeLate());
    EXPECT_FALSE(slot.OutOfStep());
}

// Each read checkpoint asks for another length: data of another length is an
// earlier read's (late, or a copy), never the open read's.
TEST(ExchangeSlot, AReadNeverTakesDataOfAnotherLength)
{
    Answer twoBytes{AnswerKind::ReadData, REPLY_OK};
    twoBytes.dataLength = 2;
    Answer threeBytes = twoBytes;
    threeBytes.dataLength = 3;

    CExchangeSlot slot;
    slot.Open(AnswerKind::ReadData, 0, 2);
    EXPECT_FALSE(slot.Close()); // the two-byte read's answer is owed
    slot.Open(AnswerKind::ReadData, 1, 3);
    EXPECT_FALSE(slot.Offer(twoBytes, 2));
    EXPECT_EQ(slot.Owed(AnswerKind::ReadData), 0u);
    EXPECT_TRUE(slot.Offer(threeBytes, 3));
    EXPECT_EQ(slot.Close()->dataLength, 3u);

    // Nothing owed (a copy of the stamp read's answer, a millisecond late):
    // still not this read's; it is marked as read data that answered no read.
    slot.Open(AnswerKind::ReadData, 4, 3);
    EXPECT_FALSE(slot.Offer(twoBytes, 5));
    EXPECT_TRUE(slot.TakeStrayRead());
    EXPECT_FALSE(slot.Close());

    // A reply that delivered nothing, or whose data did not check, has no
    // length to tell it by: it is this read's.
    Answer garbled{AnswerKind::ReadData, REPLY_PENDING};
    slot.Open(AnswerKind::ReadData, 6, 3);
    EXPECT_TRUE(slot.Offer(garbled, 7));
    EXPECT_EQ(slot.Close()->status, REPLY_PENDING);
}

} // namespace
} // namespace dravo::test
