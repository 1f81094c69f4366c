// One exchange with the unit: send a message, wait for the answer of the kind
// it expects, and come back with one outcome. Every wait, resend and error box
// of the update goes through here, by the rules of one table.
#pragma once

#include "protocol/exchange_slot.h"
#include "update/update_cause.h"
#include "update/update_context.h"

#include <cstdint>
#include <functional>
#include <span>

namespace dravo {

enum class ExchangeOutcome : std::uint8_t {
    Accepted, // status 0 or done; an Identity Reply
    Refused,  // the unit's code in `code`
    TimedOut,
    Aborted,   // the window closed, or the unit's port went away
    Delivered, // a read answered; its data in m_readBack
    SendFailed,
    Garbled, // a read answered with data that did not check: damaged on the way
};

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::TimedOut;
    std::int32_t code = 0; // Refused: the unit's code
    Answer answer{};       // Accepted, Refused, Delivered: what came
};

struct ExchangeRule {
    AnswerKind expect;
    std::uint32_t timeoutMs;
    std::uint32_t maxSends;      // refusals (and, for a write, time-outs) share the count
    bool timeoutCountsAsSend;    // a write: every time-out uses up one of its sends
    std::uint32_t resendEveryMs; // 0, or sends again within the wait (idempotent, quick messages)
    std::uint32_t maxRecoveries; // time-outs made good by a checkpoint and a resend (not counting as sends)
};

const ExchangeRule& RuleOf(ExchangeStep step);

// The unit did what the message asked: accepted it, or delivered what it read.
inline bool Succeeded(const ExchangeResult& result)
{
    return result.outcome == ExchangeOutcome::Accepted || result.outcome == ExchangeOutcome::Delivered;
}

inline constexpr std::uint32_t RETRY_PAUSE_MS = 100;

// Builds the message into the context's send buffer; returns its length (0: none).
using BuildMessage = std::function<std::uint32_t(SendBuffer&)>;

enum class LossCheck : std::uint8_t {
    Done,    // the unit did it: the exchange ends as if it had been accepted
    NotDone, // send it again
    Failed,  // the check ended the update (its box was shown) or the window closed
};

// What the caller shows around the exchange.
struct ExchangeHooks {
    // After every send of the message and before its wait, with the attempt
    // number from 1; not after a send the window's close kept from going out.
    std::function<void(std::uint32_t attempt)> afterSend;
    // Once an answer came, before it is judged (and before any error box).
    std::function<void()> afterAnswer;
    // After a checkpoint showed the message's answer lost (the unit answered
    // in step, nothing came for the message): whether what the message asked
    // for can be seen done without sending it again (an erase, by reading the
    // erased range). Unset: it is sent again.
    std::function<LossCheck()> checkAfterLoss;
    // A refusal the caller deals with itself (no box, no resend): the
    // exchange ends Refused at once.
    bool callerTakesRefusal = false;
};

// What a message expects back: a kind, and for a read the length it asked for.
struct Expectation {
    AnswerKind kind = AnswerKind::Status;
    std::uint32_t readLength = 0;
};

// Runs one message to its end by its step's rules: resends after refusals and
// time-outs as the rules allow; after a time-out it first asks the unit, with
// a checkpoint, whether the answer is still coming (an answer that comes
// before the checkpoint's is the message's own) and sends again only when it
// was lost; it shows the step's error box when the message finally fails.
// Returns the last outcome: Accepted or Delivered on success; Aborted when the
// window closed or the port went away; anything else after the error box was
// shown and the window returned to idle — except Refused of a step whose
// caller decides (Identify).
ExchangeResult RunExchange(UpdateContext& context, ExchangeStep step, const BuildMessage& build,
                           const ExchangeHooks& hooks = {}, std::uint32_t readLength = 0);

// One send and one wait, nothing more: the building block of RunExchange.
// `message` must stay as it is until the call returns (it may be sent again).
// SendFailed only when `stopOnSendFailure`; otherwise a refused send is
// noticed through the time-out, as a message lost on the way would be.
ExchangeResult ExchangeOnce(UpdateContext& context, Expectation expect, std::span<const std::uint8_t> message,
                            std::uint32_t timeoutMs, std::uint32_t resendEveryMs, bool stopOnSendFailure,
                            const std::function<void()>& afterSend = {});

} // namespace dravo
