#include "update/flash_read.h"

#include "update/checkpoint.h"

#include <algorithm>
#include <array>
#include <optional>

namespace dravo {
namespace {

std::uint32_t ReadLength(std::uint32_t serial, std::uint32_t left, std::uint32_t limit)
{
    return std::min(limit - serial % READ_BACK_LENGTHS, left);
}

std::uint32_t NextReadLength(UpdateContext& context, std::uint32_t left)
{
    return ReadLength(context.flashReads++, left, context.readLimit);
}

// The unit's bytes of a delivered read, or null when the answer is not one
// of `length` bytes inside the read-back buffer.
const std::uint8_t* DeliveredBytes(UpdateContext& context, const ExchangeResult& result, std::uint32_t length)
{
    const Answer& answer = result.answer;
    if (result.outcome != ExchangeOutcome::Delivered || answer.dataLength != length ||
        answer.dataOffset > READ_BACK_SIZE - length)
        return nullptr;
    return context.link.State().m_readBack.get() + answer.dataOffset;
}

std::uint8_t Expected(const std::uint8_t* expected, std::uint32_t i)
{
    return expected != nullptr ? expected[i] : std::uint8_t{0xFF};
}

bool Matches(const std::uint8_t* unit, std::uint32_t length, const std::uint8_t* expected)
{
    if (expected == nullptr)
        return std::all_of(unit, unit + length, [](std::uint8_t b) { return b == 0xFF; });
    return std::equal(unit, unit + length, expected);
}

// The stretch of a read from its first to its last byte that differs.
FlashExtent Differing(const std::uint8_t* unit, std::uint32_t address, std::uint32_t length,
                      const std::uint8_t* expected)
{
    std::uint32_t first = 0;
    while (first < length && unit[first] == Expected(expected, first))
        ++first;
    std::uint32_t last = length;
    while (last > first && unit[last - 1] == Expected(expected, last - 1))
        --last;
    return {address + first, last - first, expected != nullptr ? expected + first : nullptr};
}

} // namespace

std::uint32_t ReadBackCount(std::uint32_t size, std::uint32_t& serial, std::uint32_t limit)
{
    std::uint32_t reads = 0;
    for (std::uint32_t offset = 0; offset < size; ++reads)
        offset += ReadLength(serial++, size - offset, limit);
    return reads;
}

namespace {

enum class OneRead : std::uint8_t { Read, Unserved, Failed };

// One read at `offset` by the Verify rules: what is owed is settled first, a
// lost or damaged answer is asked for again, a refusal halves the reads.
OneRead ReadOnce(UpdateContext& context, const FlashExtent& extent, std::uint32_t& offset,
                 std::vector<FlashExtent>& differing, const std::function<void()>& afterRead)
{
    UpdateState& state = context.link.State();
    for (;;) {
        const std::uint32_t length = NextReadLength(context, extent.size - offset);
        const std::uint32_t address = extent.address + offset;
        ExchangeHooks hooks;
        hooks.callerTakesRefusal = true;
        const ExchangeResult result = RunExchange(
            context, ExchangeStep::Verify,
            [&](SendBuffer& out) {
                state.m_readCount.store(0);
                return BuildReadRequest(out, state.m_model.load(), address, length);
            },
            hooks, length);
        const bool answered = result.outcome == ExchangeOutcome::Delivered ||
                              result.outcome == ExchangeOutcome::Refused;
        if (!answered)
            return OneRead::Failed; // the box was shown, or the window is closing
        const std::uint8_t* unit = DeliveredBytes(context, result, length);
        if (unit == nullptr) {
            // A refusal, or a read reply that delivered nothing: the unit may
            // serve only shorter reads. The same bytes are asked for in halves.
            if (context.readLimit / 2 < MIN_READ_BACK)
                return OneRead::Unserved;
            context.readLimit /= 2;
            if (!PauseUnlessClosing(context, RETRY_PAUSE_MS))
                return OneRead::Failed;
            continue;
        }
        context.readBackDelivered = true;
        const std::uint8_t* expected = extent.expected != nullptr ? extent.expected + offset : nullptr;
        if (!Matches(unit, length, expected))
            differing.push_back(Differing(unit, address, length, expected));
        offset += length;
        if (afterRead)
            afterRead();
        return OneRead::Read;
    }
}

// A read on its way, with the request it went out as.
struct InFlight {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::array<std::uint8_t, READ_REQUEST_LENGTH> request{};
    std::uint32_t built = 0;
};

InFlight MakeRead(UpdateContext& context, const FlashExtent& extent, std::uint32_t offset)
{
    InFlight read;
    read.offset = offset;
    read.length = NextReadLength(context, extent.size - offset);
    read.built = BuildReadRequest(read.request, context.link.State().m_model.load(), extent.address + offset,
                                  read.length);
    return read;
}

bool Send(UpdateContext& context, const InFlight& read)
{
    return read.built != 0 && context.link.SendSysEx(read.request.data(), read.built) == 0;
}

} // namespace

ReadBackResult ReadBackExtent(UpdateContext& context, const FlashExtent& extent, std::vector<FlashExtent>& differing,
                              const std::function<void()>& afterRead)
{
    UpdateState& state = context.link.State();
    CExchangeSlot& slot = state.m_exchange;
    const std::uint32_t waitMs = RuleOf(ExchangeStep::Verify).timeoutMs;
    // Nothing of this extent is on its way yet: its answers land from the start.
    state.m_readCount.store(0);
    std::uint32_t offset = 0;
    // Two reads on their way at a time: the unit answers in order, and the two
    // ask for different lengths, so each answer is told by its length. Anything
    // but the plain answer (a loss, data that did not check, a refusal) sends
    // the read again by the Verify rules, one at a time, before the two go on.
    // The read at `offset` alone, by the Verify rules; how the extent ends, if it does.
    const auto readAlone = [&]() -> std::optional<ReadBackResult> {
        switch (ReadOnce(context, extent, offset, differing, afterRead)) {
        case OneRead::Read:
            return std::nullopt;
        case OneRead::Unserved:
            return ReadBackResult::Unserved;
        case OneRead::Failed:
            break;
        }
        return ReadBackResult::Failed;
    };
    std::optional<InFlight> current;
    while (offset < extent.size) {
        if (Closing(context)) {
            if (current)
                (void)slot.Close();
            return ReadBackResult::Failed;
        }
        if (!current) {
            current = MakeRead(context, extent, offset);
            slot.Open(AnswerKind::ReadData, context.link.ArrivalCount(), current->length);
            if (!Send(context, *current)) {
                (void)slot.Close();
                current.reset();
                if (const std::optional<ReadBackResult> end = readAlone())
                    return *end;
                continue;
            }
        }
        std::optional<InFlight> ahead;
        const std::uint32_t next = current->offset + current->length;
        if (next < extent.size) {
            ahead = MakeRead(context, extent, next);
            // Two reads of one length could not be told apart.
            if (ahead->length != current->length) {
                slot.OpenAhead(context.link.ArrivalCount(), ahead->length);
                if (!Send(context, *ahead)) {
                    slot.DropAhead();
                    ahead.reset();
                }
            } else {
                ahead.reset();
            }
        }
        if (!PauseUnlessClosing(context, waitMs, [&] { return slot.Answered() && !state.m_aborted.load(); })) {
            (void)slot.Close();
            slot.DropAhead();
            return ReadBackResult::Failed;
        }
        const std::optional<Answer> answer = slot.Close();
        ExchangeResult result;
        if (answer) {
            result.answer = *answer;
            result.outcome = answer->kind == AnswerKind::ReadData && answer->status == REPLY_OK
                                 ? ExchangeOutcome::Delivered
                                 : ExchangeOutcome::Refused;
        }
        const std::uint8_t* unit = answer ? DeliveredBytes(context, result, current->length) : nullptr;
        if (unit == nullptr) {
            if (ahead)
                slot.DropAhead();
            current.reset();
            if (const std::optional<ReadBackResult> end = readAlone())
                return *end;
            continue;
        }
        context.readBackDelivered = true;
        const std::uint8_t* expected = extent.expected != nullptr ? extent.expected + offset : nullptr;
        if (!Matches(unit, current->length, expected))
            differing.push_back(Differing(unit, extent.address + offset, current->length, expected));
        offset += current->length;
        if (afterRead)
            afterRead();
        if (ahead) {
            slot.PromoteAhead();
            current = ahead;
        } else {
            current.reset();
        }
    }
    return ReadBackResult::Done;
}

LossCheck ErasedRangeReadsBlank(UpdateContext& context, std::uint32_t address, std::uint32_t size)
{
    if (context.outcome.checkpoints != CheckpointForm::Read)
        return LossCheck::NotDone; // nothing to read it with
    UpdateState& state = context.link.State();
    // A buffer of its own: the send buffer holds the erase, to go out again.
    std::array<std::uint8_t, READ_REQUEST_LENGTH> request{};
    for (std::uint32_t offset = 0; offset < size;) {
        const std::uint32_t length = NextReadLength(context, size - offset);
        const std::uint32_t built = BuildReadRequest(request, state.m_model.load(), address + offset, length);
        state.m_readCount.store(0);
        const ExchangeResult result = ExchangeOnce(context, Expectation{AnswerKind::ReadData, length},
                                                   std::span(request).first(built), IDLE_CHECKPOINT_WAIT_MS,
                                                   IDLE_CHECKPOINT_RESEND_MS, false);
        if (result.outcome == ExchangeOutcome::Aborted)
            return LossCheck::Failed;
        const std::uint8_t* unit = DeliveredBytes(context, result, length);
        if (unit == nullptr || !Matches(unit, length, nullptr))
            return LossCheck::NotDone;
        offset += length;
    }
    return LossCheck::Done;
}

} // namespace dravo
