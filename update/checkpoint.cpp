#include "update/checkpoint.h"

#include "res/resource.h"
#include "update/exchange.h"

#include <algorithm>
#include <array>

namespace dravo {
namespace {

struct ReadProbe {
    ExchangeResult result;
    std::uint32_t length = 0;
};

// One read of the bytes that end at `target.end`, of a length the last read did not ask for.
ReadProbe SendReadProbe(UpdateContext& context, const ProbeTarget& target, std::uint32_t waitMs, std::uint32_t resendMs)
{
    UpdateState& state = context.window.State();
    ReadProbe probe;
    const std::uint32_t lengths = std::clamp<std::uint32_t>(target.available, 1, PROBE_LENGTHS);
    probe.length = std::min(1 + context.probes % lengths, target.end);
    ++context.probes;
    // A buffer of its own: the send buffer may still hold a message to go out again.
    std::array<std::uint8_t, READ_REQUEST_LENGTH> request{};
    const std::uint32_t length = BuildReadRequest(request, state.m_model.load(), target.end - probe.length,
                                                  probe.length);
    // Nothing the worker waits for is outstanding here; a late read reply
    // lands behind this one's place, and its own offset says where it went.
    state.m_readCount.store(0);
    probe.result = ExchangeOnce(context, Expectation{AnswerKind::ReadData, probe.length},
                                std::span(request).first(length), waitMs, resendMs, false);
    return probe;
}

ExchangeResult SendIdentityProbe(UpdateContext& context, std::uint32_t waitMs, std::uint32_t resendMs)
{
    std::array<std::uint8_t, IDENTITY_REQUEST_LENGTH> request{};
    const std::uint32_t length = BuildIdentityRequest(request);
    return ExchangeOnce(context, Expectation{AnswerKind::Identity}, std::span(request).first(length), waitMs, resendMs,
                        false);
}

bool DataHolds(UpdateContext& context, const ProbeTarget& target, const ReadProbe& probe)
{
    const Answer& answer = probe.result.answer;
    if (probe.result.outcome != ExchangeOutcome::Delivered || answer.dataLength != probe.length ||
        answer.dataOffset > READ_BACK_SIZE - probe.length)
        return false;
    const std::uint8_t* unit = context.window.State().m_readBack.get() + answer.dataOffset;
    if (target.erased)
        return std::all_of(unit, unit + probe.length, [](std::uint8_t b) { return b == 0xFF; });
    if (target.expectedEnd != nullptr)
        return std::equal(unit, unit + probe.length, target.expectedEnd - probe.length);
    return true;
}

// Sends the probe of the update's form; Proven or Unproven when it was answered.
CheckpointResult Probe(UpdateContext& context, const ProbeTarget& target, bool judge, std::uint32_t waitMs,
                       std::uint32_t resendMs)
{
    CExchangeSlot& slot = context.window.State().m_exchange;
    bool holds = true;
    ExchangeOutcome outcome;
    if (context.outcome.checkpoints == ProbeForm::Read) {
        const ReadProbe probe = SendReadProbe(context, target, waitMs, resendMs);
        outcome = probe.result.outcome;
        holds = !judge || DataHolds(context, target, probe);
    } else {
        // Never sent twice: one Identity Reply looks like another, and a reply
        // to an earlier copy would answer a later checkpoint ahead of its time.
        (void)resendMs;
        outcome = SendIdentityProbe(context, waitMs, 0).outcome;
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

int DecideProbeForm(UpdateContext& context, const ProbeTarget& target)
{
    if (context.outcome.checkpoints != ProbeForm::Undecided)
        return 0;
    const std::uint64_t start = context.time.NowMs();
    const ReadProbe probe = SendReadProbe(context, target, DECISION_WAIT_MS, DECISION_RESEND_MS);
    switch (probe.result.outcome) {
    case ExchangeOutcome::Aborted:
        return -1;
    case ExchangeOutcome::Delivered:
        if (probe.result.answer.dataLength == probe.length) {
            context.outcome.checkpoints = ProbeForm::Read;
            context.probeMs = context.time.NowMs() - start;
            context.lastTarget = target;
            context.window.State().m_exchange.ForgiveOwed();
            return 0;
        }
        break;
    default:
        break;
    }
    // Refused, ignored or answered with something else: Identity Requests it
    // is. They prove no data, so each chunk gets its own.
    context.outcome.checkpoints = ProbeForm::Identity;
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
    FailUpdate(context, IDS_DEVICE_LOST);
    return -1;
}

CheckpointResult Checkpoint(UpdateContext& context, const ProbeTarget& target, std::uint32_t waitMs,
                            std::uint32_t resendMs)
{
    const std::uint64_t start = context.time.NowMs();
    const CheckpointResult result = Probe(context, target, true, waitMs, resendMs);
    if (result == CheckpointResult::Aborted || result == CheckpointResult::Unanswered)
        return result;
    // What a checkpoint costs when the link loses nothing: the next ones are spaced by it.
    context.probeMs = std::min(context.probeMs, context.time.NowMs() - start);
    ++context.outcome.checkpointCount;
    context.lastTarget = target;
    const bool outOfStep = context.window.State().m_exchange.TakeOutOfStep();
    if (outOfStep)
        context.everyChunk = true;
    return outOfStep ? CheckpointResult::Unproven : result;
}

CheckpointResult Settle(UpdateContext& context, std::uint32_t waitMs, std::uint32_t resendMs)
{
    return Probe(context, context.lastTarget, false, waitMs, resendMs);
}

} // namespace dravo
