#include "update/exchange.h"

#include "update/checkpoint.h"
#include "update/update_worker.h"

#include <algorithm>
#include <array>
#include <limits>

namespace dravo {
namespace {

constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();
// A lost Identity Request, or its lost reply, is made good by asking again
// within the same 30 s; any reply answers every copy.
constexpr std::uint32_t IDENTIFY_RESEND_MS = 5000;
// A message whose answer did not come is made good by a checkpoint and a
// resend, this many times; a write instead spends one of its sends each time.
constexpr std::uint32_t RECOVERIES = 2;
// A read-back read goes to a unit with nothing queued; its answer, 4.7 KB,
// takes 1.5 s over a MIDI cable. Reading is harmless, so a lost or damaged
// answer is asked for again more often than a message that changes the flash.
constexpr std::uint32_t VERIFY_READ_WAIT_MS = 5000;
constexpr std::uint32_t VERIFY_RECOVERIES = 4;

// How long the unit may take to answer the messages that change nothing or
// little (identification, the mode query, reads, the finish), and an erase of
// up to 4 MiB.
constexpr std::uint32_t REPLY_WAIT_MS = 30000;
// A write chunk is programmed in milliseconds; a second's silence means it was lost.
constexpr std::uint32_t WRITE_WAIT_MS = 1000;
// A refused erase is sent again up to this many times in all; a chunk, up to
// this many sends for refusals and time-outs together.
constexpr std::uint32_t ERASE_SENDS = 7;
constexpr std::uint32_t WRITE_SENDS = 32;

// One row per ExchangeStep, in its order.
constexpr std::array<ExchangeRule, 7> RULES{{
    /* Identify */
    {.expect = AnswerKind::Identity,
     .timeoutMs = REPLY_WAIT_MS,
     .maxSends = 1,
     .timeoutCountsAsSend = false,
     .resendEveryMs = IDENTIFY_RESEND_MS,
     .maxRecoveries = 0},
    /* ModeCheck */
    {.expect = AnswerKind::Status,
     .timeoutMs = REPLY_WAIT_MS,
     .maxSends = 1,
     .timeoutCountsAsSend = false,
     .resendEveryMs = 0,
     .maxRecoveries = RECOVERIES},
    /* ReadBack */
    {.expect = AnswerKind::ReadData,
     .timeoutMs = REPLY_WAIT_MS,
     .maxSends = 1,
     .timeoutCountsAsSend = false,
     .resendEveryMs = 0,
     .maxRecoveries = RECOVERIES},
    /* Erase */
    {.expect = AnswerKind::Status,
     .timeoutMs = REPLY_WAIT_MS,
     .maxSends = ERASE_SENDS,
     .timeoutCountsAsSend = false,
     .resendEveryMs = 0,
     .maxRecoveries = RECOVERIES},
    /* Write */
    {.expect = AnswerKind::Status,
     .timeoutMs = WRITE_WAIT_MS,
     .maxSends = WRITE_SENDS,
     .timeoutCountsAsSend = true,
     .resendEveryMs = 0,
     .maxRecoveries = 0},
    /* Finish */
    {.expect = AnswerKind::Status,
     .timeoutMs = REPLY_WAIT_MS,
     .maxSends = 1,
     .timeoutCountsAsSend = false,
     .resendEveryMs = 0,
     .maxRecoveries = RECOVERIES},
    /* Verify */
    {.expect = AnswerKind::ReadData,
     .timeoutMs = VERIFY_READ_WAIT_MS,
     .maxSends = 1,
     .timeoutCountsAsSend = false,
     .resendEveryMs = 0,
     .maxRecoveries = VERIFY_RECOVERIES},
}};
static_assert(RULES.size() == static_cast<std::size_t>(ExchangeStep::Verify) + 1);

ExchangeResult Judge(const Answer& answer)
{
    ExchangeResult result;
    result.answer = answer;
    switch (answer.kind) {
    case AnswerKind::Identity:
        result.outcome = ExchangeOutcome::Accepted;
        break;
    case AnswerKind::Status:
        result.outcome = answer.status == REPLY_OK ? ExchangeOutcome::Accepted : ExchangeOutcome::Refused;
        break;
    case AnswerKind::ReadData:
        // Data that did not check was damaged on the way: a loss, not a refusal.
        result.outcome = answer.status == REPLY_OK ? ExchangeOutcome::Delivered : ExchangeOutcome::Garbled;
        break;
    }
    result.code = answer.status;
    return result;
}

ExchangeResult Aborted()
{
    ExchangeResult result;
    result.outcome = ExchangeOutcome::Aborted;
    return result;
}

Failure RefusalOf(std::int32_t code)
{
    return code == REPLY_NOT_IN_UPDATE_MODE ? Failure::NotInUpdateMode : Failure::Refused;
}

// After a wait ran out: a checkpoint tells whether the answer is still on
// its way (it comes before the checkpoint's, and is the message's own, since
// only this message's answers are owed) or was lost. The late answer, if any,
// or TimedOut when it was lost; Aborted; or nothing when the unit answered
// no checkpoint either (the error box is shown then).
std::optional<ExchangeResult> AfterTimeOut(UpdateContext& context, ExchangeStep step, const ExchangeRule& rule)
{
    CExchangeSlot& slot = context.link.State().m_exchange;
    slot.WatchLate(rule.expect);
    const bool write = step == ExchangeStep::Write;
    if (write)
        context.answerMissing = true;
    const CheckpointResult settled = write ? Settle(context, IDLE_CHECKPOINT_WAIT_MS, IDLE_CHECKPOINT_RESEND_MS)
                                           : Settle(context);
    const std::optional<Answer> late = slot.TakeLate();
    switch (settled) {
    case CheckpointResult::Aborted:
        return Aborted();
    case CheckpointResult::Unanswered:
        if (write) {
            // It took writes, then answered neither a write nor a checkpoint.
            context.outcome.linkLost = true;
            FailUpdate(context, Failure::Disconnected);
        } else {
            FailUpdate(context, Failure::NoAnswer, step);
        }
        return std::nullopt;
    case CheckpointResult::Proven:
    case CheckpointResult::Unproven:
        break;
    }
    if (late)
        return Judge(*late);
    ExchangeResult lost;
    lost.outcome = ExchangeOutcome::TimedOut;
    return lost;
}

} // namespace

const ExchangeRule& RuleOf(ExchangeStep step)
{
    return RULES[static_cast<std::size_t>(step)];
}

ExchangeResult ExchangeOnce(UpdateContext& context, Expectation expect, std::span<const std::uint8_t> message,
                            std::uint32_t timeoutMs, std::uint32_t resendEveryMs, bool stopOnSendFailure,
                            const std::function<void()>& afterSend)
{
    if (Closing(context))
        return Aborted();
    IUnitLink& link = context.link;
    UpdateState& state = link.State();

    // Whatever was raised or queued before this send answers nothing.
    state.m_doneEvent.Reset();
    state.m_exchange.Open(expect.kind, link.ArrivalCount(), expect.readLength);
    const std::uint32_t length = static_cast<std::uint32_t>(message.size());
    const bool sent = !message.empty() && link.SendSysEx(message.data(), length) == 0;
    if (!sent && stopOnSendFailure) {
        (void)state.m_exchange.Close();
        // A send that failed because the port went away ends as the loss it is.
        if (Closing(context))
            return Aborted();
        ExchangeResult result;
        result.outcome = ExchangeOutcome::SendFailed;
        return result;
    }
    if (afterSend)
        afterSend();

    const std::uint64_t start = context.time.NowMs();
    const std::uint64_t deadline = start + timeoutMs;
    std::uint64_t nextResend = resendEveryMs != 0 ? start + resendEveryMs : NEVER;
    for (;;) {
        // An answer taken before the port went away still counts: the unit had the
        // message (its last answer often comes just before it goes). A close does not.
        if (state.m_exchange.Answered() && !state.m_aborted.load())
            break;
        if (Closing(context)) {
            (void)state.m_exchange.Close();
            return Aborted();
        }
        const std::uint64_t now = context.time.NowMs();
        if (now >= deadline)
            break;
        if (now >= nextResend) {
            if (link.SendSysEx(message.data(), length) == 0)
                state.m_exchange.NoteResend();
            nextResend = now + resendEveryMs;
            continue;
        }
        const std::uint64_t until = std::min(deadline, nextResend);
        (void)context.time.WaitForEvent(state.m_doneEvent, static_cast<std::uint32_t>(until - now));
    }
    const std::optional<Answer> answer = state.m_exchange.Close();
    if (!answer) {
        ExchangeResult result;
        result.outcome = ExchangeOutcome::TimedOut;
        return result;
    }
    return Judge(*answer);
}

ExchangeResult RunExchange(UpdateContext& context, ExchangeStep step, const BuildMessage& build,
                           const ExchangeHooks& hooks, std::uint32_t readLength)
{
    const ExchangeRule& rule = RuleOf(step);
    const std::uint32_t length = build(context.send);
    const std::span<const std::uint8_t> message(context.send.data(), length);
    CExchangeSlot& slot = context.link.State().m_exchange;

    // An answer still owed to an earlier message could be taken for this one.
    if (slot.Owed(rule.expect) > 0 || (rule.expect == AnswerKind::ReadData && slot.Owed(AnswerKind::Status) > 0)) {
        switch (Settle(context)) {
        case CheckpointResult::Aborted:
            return Aborted();
        case CheckpointResult::Unanswered:
            FailUpdate(context, Failure::NoAnswer, step);
            return ExchangeResult{};
        case CheckpointResult::Proven:
        case CheckpointResult::Unproven:
            break;
        }
    }

    std::uint32_t recoveries = 0;
    // A resend goes out with the message as built: a check between sends may
    // have used the send buffer.
    const auto rebuild = [&] { (void)build(context.send); };
    for (std::uint32_t sends = 1;; ++sends) {
        std::function<void()> afterSend;
        if (hooks.afterSend)
            afterSend = [&hooks, sends] { hooks.afterSend(sends); };
        ExchangeResult result = ExchangeOnce(context, Expectation{rule.expect, readLength}, message, rule.timeoutMs,
                                             rule.resendEveryMs, step == ExchangeStep::Identify, afterSend);
        if (result.outcome == ExchangeOutcome::TimedOut && step != ExchangeStep::Identify) {
            const bool mayRecover = rule.timeoutCountsAsSend ? sends < rule.maxSends : recoveries < rule.maxRecoveries;
            if (mayRecover) {
                const std::optional<ExchangeResult> settled = AfterTimeOut(context, step, rule);
                if (!settled)
                    return ExchangeResult{};
                result = *settled;
                if (result.outcome == ExchangeOutcome::TimedOut && hooks.checkAfterLoss) {
                    const LossCheck check = hooks.checkAfterLoss();
                    rebuild();
                    if (check == LossCheck::Failed)
                        return context.outcome.result == UpdateResult::Aborted ? Aborted() : ExchangeResult{};
                    if (check == LossCheck::Done) {
                        result.outcome = ExchangeOutcome::Accepted;
                        result.code = REPLY_OK;
                    }
                }
                if (result.outcome == ExchangeOutcome::TimedOut) {
                    // Lost on the way: the same message goes out again.
                    if (!rule.timeoutCountsAsSend) {
                        ++recoveries;
                        --sends;
                    }
                    if (!PauseUnlessClosing(context, RETRY_PAUSE_MS))
                        return Aborted();
                    continue;
                }
            }
        }
        switch (result.outcome) {
        case ExchangeOutcome::Aborted:
            return result;
        case ExchangeOutcome::SendFailed:
            FailUpdate(context, Failure::CantSend, step);
            return result;
        case ExchangeOutcome::Accepted:
        case ExchangeOutcome::Delivered:
            if (hooks.afterAnswer)
                hooks.afterAnswer();
            return result;
        case ExchangeOutcome::Refused:
            if (hooks.afterAnswer)
                hooks.afterAnswer();
            if (hooks.callerTakesRefusal)
                return result;
            if (sends >= rule.maxSends) {
                FailUpdate(context, RefusalOf(result.code), step);
                return result;
            }
            break;
        case ExchangeOutcome::Garbled:
            // Answered in order, so nothing is owed: the read goes out again.
            if (recoveries >= rule.maxRecoveries) {
                FailUpdate(context, Failure::Refused, step);
                return result;
            }
            ++recoveries;
            --sends;
            break;
        case ExchangeOutcome::TimedOut:
            FailUpdate(context, Failure::NoAnswer, step);
            return result;
        }
        if (!PauseUnlessClosing(context, RETRY_PAUSE_MS))
            return Aborted();
    }
}

} // namespace dravo
