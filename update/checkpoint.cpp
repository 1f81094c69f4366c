#include "update/checkpoint.h"

#include "update/exchange.h"

#include <algorithm>
#include <array>

namespace dravo {
namespace {

// A read checkpoint whose data did not check is sent again, this many times:
// it was answered in step, only its bytes were damaged on the way.
constexpr std::uint32_t GARBLED_RESENDS = 2;
// An Identity checkpoint is never sent twice within its wait; one whose wait
// ran out goes out again, up to this many sends in all.
constexpr std::uint32_t IDENTITY_CHECKPOINT_SENDS = 3;
// How often the decision read may leave the form in doubt (no answer, or data
// that did not check) before the unit is taken to serve no reads.
constexpr std::uint32_t DECISION_TRIES = 2;

struct ReadCheckpoint {
    ExchangeResult result;
    std::uint32_t end = 0; // where the bytes read end
    std::uint32_t length = 0;
};

// Where the read ends: after the last byte of the last chunk that is not
// 0xFF, or at the target's end when there is none (the read proves order only).
std::uint32_t ReadEnd(const CheckpointTarget& target)
{
    if (target.expectedEnd == nullptr)
        return target.end;
    const std::uint32_t span = target.lastChunk != 0 ? std::min(target.lastChunk, target.available) : target.available;
    for (std::uint32_t back = 0; back < span; ++back) {
        if (target.expectedEnd[-1 - static_cast<std::ptrdiff_t>(back)] != 0xFF)
            return target.end - back;
    }
    return target.end;
}

// One read of bytes that end at ReadEnd(target), of a length the last read did not ask for.
ReadCheckpoint SendReadCheckpoint(UpdateContext& context, const CheckpointTarget& target, std::uint32_t waitMs,
                                  std::uint32_t resendMs)
{
    UpdateState& state = context.link.State();
    ReadCheckpoint sent;
    sent.end = ReadEnd(target);
    const std::uint32_t before = target.available - (target.end - sent.end);
    const std::uint32_t lengths = std::clamp<std::uint32_t>(before, 1, CHECKPOINT_LENGTHS);
    sent.length = std::min(1 + context.checkpointReads % lengths, sent.end);
    ++context.checkpointReads;
    // A buffer of its own: the send buffer may still hold a message to go out again.
    std::array<std::uint8_t, READ_REQUEST_LENGTH> request{};
    const std::uint32_t length = BuildReadRequest(request, state.m_model.load(), sent.end - sent.length, sent.length);
    // Nothing the worker waits for is outstanding here; a late read reply
    // lands behind this one's place, and its own offset says where it went.
    state.m_readCount.store(0);
    sent.result = ExchangeOnce(context, Expectation{AnswerKind::ReadData, sent.length},
                               std::span(request).first(length), waitMs, resendMs, false);
    return sent;
}

ExchangeResult SendIdentityCheckpoint(UpdateContext& context, std::uint32_t waitMs)
{
    std::array<std::uint8_t, IDENTITY_REQUEST_LENGTH> request{};
    const std::uint32_t length = BuildIdentityRequest(request);
    return ExchangeOnce(context, Expectation{AnswerKind::Identity}, std::span(request).first(length), waitMs, 0, false);
}

bool DataHolds(UpdateContext& context, const CheckpointTarget& target, const ReadCheckpoint& sent)
{
    const Answer& answer = sent.result.answer;
    if (sent.result.outcome != ExchangeOutcome::Delivered || answer.dataLength != sent.length ||
        answer.dataOffset > READ_BACK_SIZE - sent.length)
        return false;
    const std::uint8_t* unit = context.link.State().m_readBack.get() + answer.dataOffset;
    if (target.erased)
        return std::all_of(unit, unit + sent.length, [](std::uint8_t b) { return b == 0xFF; });
    if (target.expectedEnd != nullptr) {
        const std::uint8_t* expected = target.expectedEnd - (target.end - sent.end) - sent.length;
        return std::equal(unit, unit + sent.length, expected);
    }
    return true;
}

// Sends the checkpoint of the update's form; Proven or Unproven when it was answered.
CheckpointResult SendCheckpoint(UpdateContext& context, const CheckpointTarget& target, bool judge,
                                std::uint32_t waitMs, std::uint32_t resendMs)
{
    CExchangeSlot& slot = context.link.State().m_exchange;
    bool holds = true;
    ExchangeOutcome outcome = ExchangeOutcome::TimedOut;
    if (context.outcome.checkpoints == CheckpointForm::Read) {
        for (std::uint32_t garbled = 0;; ++garbled) {
            const ReadCheckpoint sent = SendReadCheckpoint(context, target, waitMs, resendMs);
            outcome = sent.result.outcome;
            holds = !judge || DataHolds(context, target, sent);
            if (outcome != ExchangeOutcome::Garbled || garbled >= GARBLED_RESENDS)
                break;
            // Answered in step, so what came before it is settled; its own
            // resends' answers stay owed, and the next read asks another length.
            slot.ForgiveOwed();
        }
    } else {
        // Never sent twice within its wait: one Identity Reply looks like
        // another, and a reply to an earlier copy would answer a later
        // checkpoint ahead of its time. A reply lost on the way is made good
        // by sending again once the wait ran out.
        std::uint32_t sends = 0;
        do {
            outcome = SendIdentityCheckpoint(context, waitMs).outcome;
            ++sends;
        } while (outcome == ExchangeOutcome::TimedOut && sends < IDENTITY_CHECKPOINT_SENDS);
        // After a second send, the answers still owed to the earlier ones are
        // waited for a moment: once in, no later checkpoint takes one for its own.
        if (outcome == ExchangeOutcome::Accepted && sends > 1 &&
            !PauseUnlessClosing(context, std::max<std::uint32_t>(resendMs, IDLE_CHECKPOINT_RESEND_MS),
                                [&slot] { return slot.Owed(AnswerKind::Identity) == 0; }))
            return CheckpointResult::Aborted;
    }
    if (outcome == ExchangeOutcome::Aborted)
        return CheckpointResult::Aborted;
    if (outcome == ExchangeOutcome::TimedOut || outcome == ExchangeOutcome::SendFailed)
        return CheckpointResult::Unanswered;
    // Answered in order: what is still owed was lost on the way.
    slot.ForgiveOwed();
    return holds ? CheckpointResult::Proven : CheckpointResult::Unproven;
}

} // namespace

int DecideCheckpointForm(UpdateContext& context, const CheckpointTarget& target)
{
    if (context.outcome.checkpoints != CheckpointForm::Undecided)
        return 0;
    // Data of the length asked for decides for reads. A refusal decides
    // against them at once; no answer, or data that did not check, leaves it
    // in doubt, and another read (of another length) decides again.
    for (std::uint32_t tries = 1;; ++tries) {
        const std::uint64_t start = context.time.NowMs();
        const ReadCheckpoint sent = SendReadCheckpoint(context, target, DECISION_WAIT_MS, DECISION_RESEND_MS);
        const ExchangeOutcome outcome = sent.result.outcome;
        if (outcome == ExchangeOutcome::Aborted)
            return -1;
        if (outcome == ExchangeOutcome::Delivered && sent.result.answer.dataLength == sent.length) {
            context.outcome.checkpoints = CheckpointForm::Read;
            context.checkpointMs = context.time.NowMs() - start;
            context.lastTarget = target;
            context.link.State().m_exchange.ForgiveOwed();
            return 0;
        }
        const bool inDoubt = outcome == ExchangeOutcome::TimedOut || outcome == ExchangeOutcome::Garbled ||
                             outcome == ExchangeOutcome::SendFailed;
        if (!inDoubt || tries >= DECISION_TRIES)
            break;
    }
    // Refused, ignored or answered with something else: Identity Requests it
    // is. They prove no data, so each chunk gets its own.
    context.outcome.checkpoints = CheckpointForm::Identity;
    context.everyChunk = true;
    switch (Settle(context)) {
    case CheckpointResult::Proven:
    case CheckpointResult::Unproven:
        return 0;
    case CheckpointResult::Aborted:
        return -1;
    case CheckpointResult::Unanswered:
        break;
    }
    FailUpdate(context, Failure::Disconnected);
    return -1;
}

CheckpointResult Checkpoint(UpdateContext& context, const CheckpointTarget& target, std::uint32_t waitMs,
                            std::uint32_t resendMs)
{
    const std::uint64_t start = context.time.NowMs();
    const CheckpointResult result = SendCheckpoint(context, target, true, waitMs, resendMs);
    if (result == CheckpointResult::Aborted || result == CheckpointResult::Unanswered)
        return result;
    // What a checkpoint costs when the link loses nothing: the next ones are spaced by it.
    context.checkpointMs = std::min(context.checkpointMs, context.time.NowMs() - start);
    ++context.outcome.checkpointCount;
    context.lastTarget = target;
    const bool outOfStep = context.link.State().m_exchange.TakeOutOfStep();
    if (outOfStep)
        context.everyChunk = true;
    return outOfStep ? CheckpointResult::Unproven : result;
}

CheckpointResult Settle(UpdateContext& context, std::uint32_t waitMs, std::uint32_t resendMs)
{
    return SendCheckpoint(context, context.lastTarget, false, waitMs, resendMs);
}

} // namespace dravo
