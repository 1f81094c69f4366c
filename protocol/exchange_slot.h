// The one message the worker waits on, and the answers it may take. The unit's
// answers carry no sequence number, so an answer is matched to its message by
// kind and by order: it must be of the kind the message expects and must have
// arrived after the message was sent. An answer the worker stopped waiting for
// is owed: when it comes late it pays that debt, never answering another
// message. A status answer that is neither taken nor owed is surplus: it
// proves the two sides are out of step, and the worker must not trust the
// answers it took since its last proven checkpoint.
#pragma once

#include "protocol/reply_codes.h"
#include "protocol/unit_revision.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace dravo {

enum class AnswerKind : std::uint8_t {
    Status,   // status or done reply: mode query, erase, write, finish
    ReadData, // read data reply: read request
    Identity, // Identity Reply: Identity Request
};
inline constexpr std::size_t ANSWER_KIND_COUNT = 3;

struct Answer {
    AnswerKind kind = AnswerKind::Status;
    // Status: the unit's code (0 accepted). ReadData: REPLY_OK when data was
    // delivered and checked, REPLY_PENDING when it did not check. Identity: REPLY_OK.
    std::int32_t status = REPLY_OK;
    std::uint8_t model = 0;       // Identity: the unit's family code
    SoftwareRevision revision{};  // Identity: its four revision bytes; zeros when the reply had none
    std::uint32_t dataOffset = 0; // ReadData: where in m_readBack its bytes went
    std::uint32_t dataLength = 0; // ReadData: how many bytes went there (0: none)
};

class CExchangeSlot {
public:
    // Worker, before it sends: an answer of `expect` numbered above `mark`
    // answers the message. A read names the length it asked for (0: any):
    // data of another length is an earlier read's, never this one's (a reply
    // that delivered nothing, or did not check, can be told by no length and
    // is taken). A read also takes a refusal (a non-zero status reply) when
    // no status answer is owed. Whatever the slot held before is dropped.
    void Open(AnswerKind expect, std::uint64_t mark, std::uint32_t readLength = 0);
    // Worker, when its wait is over: the answer, if one came. The exchange is
    // closed either way; without an answer the message's answer is owed.
    std::optional<Answer> Close();
    // Worker, when it gives up waiting but sends the same bytes again: the
    // exchange stays open (an answer to either attempt answers it) and one
    // more answer is owed once it closes.
    void NoteResend();

    // Worker, while a read is open: a second read went out before the open
    // one's answer came. Data of `readLength` bytes (another length than the
    // open read's) numbered above `mark` is kept for it, whether or not the
    // open read is still open; the unit answers in order, so the open read's
    // answer comes first.
    void OpenAhead(std::uint64_t mark, std::uint32_t readLength);
    // Worker, once the open read is closed: the read sent ahead is the open
    // exchange now, answered when its answer came.
    void PromoteAhead();
    // Worker, giving up on the read sent ahead: its answer, unless it came, is owed.
    void DropAhead();

    // Reply handler: offers an answer numbered `arrival`. True when it answered
    // the open exchange; otherwise it pays off an owed answer of its kind, or,
    // when none is owed and it is a status answer, marks the two sides out of step.
    bool Offer(const Answer& answer, std::uint64_t arrival);

    bool Answered() const;
    std::uint32_t Owed(AnswerKind kind) const;
    // The last exchange was a checkpoint and it was answered: everything sent
    // before it has been answered or is lost for good. Only the answers to
    // its own further sends are still on their way (they come after the
    // one taken), and stay owed.
    void ForgiveOwed();

    // Worker, before a checkpoint that follows a message whose wait ran out:
    // from now on, the first owed answer of `kind` that comes is kept, since
    // the unit answers in order and only that message's answers are owed.
    void WatchLate(AnswerKind kind);
    // The answer kept since WatchLate, if one came; the watch ends.
    std::optional<Answer> TakeLate();

    // Worker: whether a surplus answer came since the last call, and clears it.
    bool TakeOutOfStep();
    bool OutOfStep() const;
    // Worker: whether read data nobody waited for and nobody was owed came
    // since the last call, and clears it. Such a reply may be what the unit
    // sent in place of another message's status answer.
    bool TakeStrayRead();

    // Nothing open, nothing owed, in step: a new update starts.
    void Reset();

private:
    bool Takes(const Answer& answer, std::uint64_t arrival) const;

    mutable std::mutex m_mutex;
    bool m_open = false;
    AnswerKind m_expect = AnswerKind::Status;
    std::uint64_t m_mark = 0;
    std::uint32_t m_readLength = 0;
    std::uint32_t m_extraSends = 0;
    // What the last Close left owed of its own sends, and of which kind.
    AnswerKind m_lastKind = AnswerKind::Status;
    std::uint32_t m_lastOwed = 0;
    std::optional<Answer> m_answer;
    // A read sent ahead of the open one's answer, and its answer.
    bool m_ahead = false;
    std::uint64_t m_aheadMark = 0;
    std::uint32_t m_aheadLength = 0;
    std::optional<Answer> m_aheadAnswer;
    std::array<std::uint32_t, ANSWER_KIND_COUNT> m_owed{};
    std::optional<AnswerKind> m_watch;
    std::optional<Answer> m_late;
    bool m_outOfStep = false;
    bool m_strayRead = false;
};

} // namespace dravo
