#include "update/flash_plan.h"

#include "update/checkpoint.h"
#include "update/exchange.h"
#include "update/flash_read.h"
#include "update/text_format.h"
#include "update/verify.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dravo {
namespace {

// Erase progress runs 0..10: 1 while the erase is under way, 10 when it is done.
constexpr std::int32_t ERASE_PROGRESS_END = 10;

// Reads the unit's version stamp and decides whether the boot region must be
// rewritten. Returns 0 with the decision in `rewrite`, or -1.
int CheckBootRegion(UpdateContext& context, bool& rewrite)
{
    rewrite = true;
    context.outcome.phase = UpdatePhase::ReadBack;
    // Without a whole image 142 there is no stamp to compare, and nothing sane to write.
    const FirmwareImage boot = context.resources.findImage(BOOT_IMAGE_ID);
    if (boot.data == nullptr || boot.size < BOOT_REGION_SIZE) {
        FailUpdate(context, Failure::ImageMissing);
        return -1;
    }
    BootStamp stamp;
    ExchangeResult result;
    if (ReadBootStamp(context, stamp, result) != 0)
        return -1;
    rewrite = !stamp.matches;
    return 0;
}

// What the first step's checkpoint reads; its bytes are not judged yet.
CheckpointTarget DecisionTarget()
{
    const FlashStep& first = FLASH_PLAN.front();
    return CheckpointTarget{first.address + std::max<std::uint32_t>(first.size, CHUNK_SIZE), CHUNK_SIZE, nullptr,
                            false};
}

} // namespace

int ReadBootStamp(UpdateContext& context, BootStamp& stamp, ExchangeResult& result)
{
    UpdateState& state = context.link.State();
    stamp = {};
    state.m_readCount.store(0);
    result = RunExchange(
        context, ExchangeStep::ReadBack,
        [&state](SendBuffer& out) { return BuildReadRequest(out, state.m_model.load(), STAMP_ADDRESS, STAMP_SIZE); },
        {}, STAMP_SIZE);
    if (!Succeeded(result))
        return -1;
    // Only bytes this read delivered count: a read reply without data rewrites the boot region.
    const Answer& answer = result.answer;
    if (answer.dataLength < STAMP_SIZE || answer.dataOffset > READ_BACK_SIZE - STAMP_SIZE)
        return 0;
    const std::uint8_t* unit = state.m_readBack.get() + answer.dataOffset;
    std::copy(unit, unit + STAMP_SIZE, stamp.bytes.begin());
    stamp.delivered = true;
    const FirmwareImage boot = context.resources.findImage(BOOT_IMAGE_ID);
    stamp.matches = boot.data != nullptr && boot.size >= BOOT_REGION_SIZE &&
                    std::equal(stamp.bytes.begin(), stamp.bytes.end(), boot.data + STAMP_ADDRESS);
    return 0;
}

int RunFlashPlan(UpdateContext& context)
{
    bool rewriteBoot = true;
    if (std::any_of(FLASH_PLAN.begin(), FLASH_PLAN.end(), IsBootStep)) {
        if (CheckBootRegion(context, rewriteBoot) != 0)
            return -1;
    }
    if (DecideCheckpointForm(context, DecisionTarget()) != 0)
        return -1;
    // Answered in order: what came out of step before it has been dealt with.
    (void)context.link.State().m_exchange.TakeOutOfStep();

    for (std::uint32_t j = 0; j < PLAN_STEP_COUNT; ++j) {
        const FlashStep& step = FLASH_PLAN[j];
        ShowStepCount(context, j + 1, PLAN_STEP_COUNT);
        context.outcome.planStep = j + 1;
        if (!StepRuns(step, rewriteBoot))
            continue;
        const int result = step.operation == FLASH_ERASE ? EraseRegion(context, step.address, step.size)
                                                         : WriteImage(context, step.address, step.size, step.imageId);
        if (result != 0)
            return -1;
    }
    if (!context.options.verify) {
        context.outcome.readBack = ReadBack::Off;
        return 0;
    }
    return VerifyFlash(context, rewriteBoot);
}

int EraseRegion(UpdateContext& context, std::uint32_t address, std::uint32_t size)
{
    UpdateState& state = context.link.State();
    const std::string erasing = LoadUpdateText(context, UpdateText::ErasingFlash);
    context.outcome.phase = UpdatePhase::Erase;
    context.view.SetProgressRange(0, ERASE_PROGRESS_END);

    ExchangeHooks hooks;
    hooks.afterSend = [&](std::uint32_t) {
        context.outcome.flashChanged = true;
        context.view.SetProgress(1);
        context.view.ShowStatus(erasing.c_str());
    };
    // The erased bytes at the region's end must read 0xFF.
    const CheckpointTarget target{address + size, size, nullptr, true};
    // An answer lost while the unit answers in step: reading the range shows
    // whether it was erased, in far less time than another erase and its wait.
    hooks.checkAfterLoss = [&] { return ErasedRangeReadsBlank(context, address, size); };
    for (std::uint32_t redo = 0; redo <= MAX_REDOS; ++redo) {
        const ExchangeResult result = RunExchange(
            context, ExchangeStep::Erase,
            [&](SendBuffer& out) { return BuildErase(out, state.m_model.load(), address, size); }, hooks);
        if (!Succeeded(result))
            return -1;
        switch (Checkpoint(context, target)) {
        case CheckpointResult::Proven:
            context.view.SetProgress(ERASE_PROGRESS_END);
            return 0;
        case CheckpointResult::Unproven:
            if (context.outcome.checkpoints == CheckpointForm::Identity) {
                FailUpdate(context, Failure::OutOfStep);
                return -1;
            }
            break; // the erase goes out again
        case CheckpointResult::Unanswered:
            FailUpdate(context, Failure::NoAnswer, ExchangeStep::Erase);
            return -1;
        case CheckpointResult::Aborted:
            return -1;
        }
    }
    FailUpdate(context, Failure::OutOfStep);
    return -1;
}

int WriteChunk(UpdateContext& context, std::uint32_t address, std::span<const std::uint8_t> image,
               std::uint32_t position, std::uint32_t chunk, const std::string& transmit)
{
    UpdateState& state = context.link.State();
    const auto total = static_cast<std::uint32_t>(image.size());
    std::array<char, 128> statusText{};
    ExchangeHooks hooks;
    hooks.afterSend = [&](std::uint32_t) {
        context.outcome.flashChanged = true;
        // The bytes acknowledged so far, not counting this chunk.
        const std::array<std::int64_t, 2> args{position, total};
        FormatText(statusText, transmit, args);
        context.view.ShowStatus(statusText.data());
    };
    // Packed straight from the image into the send buffer.
    const std::span<const std::uint8_t> bytes = image.subspan(position, chunk);
    const ExchangeResult result = RunExchange(
        context, ExchangeStep::Write,
        [&](SendBuffer& out) { return BuildWrite(out, state.m_model.load(), address + position, bytes); }, hooks);
    return Succeeded(result) ? 0 : -1;
}

int WriteImage(UpdateContext& context, std::uint32_t address, std::uint32_t size, std::uint32_t imageId)
{
    context.outcome.phase = UpdatePhase::Write;
    const FirmwareImage image = context.resources.findImage(static_cast<int>(imageId));
    const std::uint32_t total = size != 0 ? size : image.size;
    // Never read past the image, and keep the total inside the progress bar's signed range.
    if (image.data == nullptr || total == 0 || total > image.size ||
        total > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        FailUpdate(context, Failure::ImageMissing);
        return -1;
    }
    const std::span<const std::uint8_t> bytes(image.data, total);
    const std::string transmit = LoadUpdateText(context, UpdateText::DataTransmit);
    context.view.SetProgressRange(0, static_cast<std::int32_t>(total));
    // What came before this step was proven by its own checkpoints.
    UpdateState& state = context.link.State();
    context.answerMissing = false;
    (void)state.m_exchange.TakeStrayRead();

    // Chunks since the last proven checkpoint are written again when the next
    // one does not prove them.
    std::uint32_t proven = 0;
    std::uint32_t redos = 0;
    std::uint32_t chunks = 0;
    std::uint64_t stretchStart = context.time.NowMs();
    for (std::uint32_t position = 0; position < total;) {
        const std::uint32_t chunk = std::min(CHUNK_SIZE, total - position);
        if (WriteChunk(context, address, bytes, position, chunk, transmit) != 0)
            return -1;
        position += chunk;
        ++chunks;
        context.view.SetProgress(static_cast<std::int32_t>(position));
        const std::uint64_t writing = context.time.NowMs() - stretchStart;
        // The quickest of many readings of the millisecond clock falls up to a step
        // short of what a checkpoint takes (2 ms for one of 2.7 ms), and one answered
        // within the millisecond still costs one: a step is added.
        const std::uint64_t checkpointCost = context.checkpointMs + 1;
        if (chunks < CHECKPOINT_EVERY_CHUNKS && position < total && !context.everyChunk &&
            writing < CHECKPOINT_COST_RATIO * checkpointCost)
            continue;

        const CheckpointTarget target{address + position, position, bytes.data() + position, false, chunk};
        CheckpointResult checked = Checkpoint(context, target, IDLE_CHECKPOINT_WAIT_MS, IDLE_CHECKPOINT_RESEND_MS);
        // A write whose answer went missing, or read data that answered no
        // read (perhaps sent in place of a write's answer), in a stretch of
        // several: a copy of another answer may have stood in for the one of
        // a chunk that never landed, which the checkpoint's data, the
        // stretch's last bytes, does not show. The stretch is written again,
        // and every chunk from here on is proven on its own. (With Identity
        // Requests nothing would prove it.)
        const bool missing = std::exchange(context.answerMissing, false);
        const bool stray = state.m_exchange.TakeStrayRead();
        if ((missing || stray) && context.outcome.checkpoints == CheckpointForm::Read &&
            checked == CheckpointResult::Proven) {
            context.everyChunk = true;
            if (chunks > 1)
                checked = CheckpointResult::Unproven;
        }
        switch (checked) {
        case CheckpointResult::Proven:
            proven = position;
            redos = 0;
            break;
        case CheckpointResult::Unproven:
            // Identity Requests prove no order for a unit that answers them
            // ahead of its work: what is out of step there cannot be repaired.
            if (context.outcome.checkpoints == CheckpointForm::Identity || ++redos > MAX_REDOS) {
                FailUpdate(context, Failure::OutOfStep);
                return -1;
            }
            context.outcome.rewrittenChunks += chunks;
            position = proven;
            context.view.SetProgress(static_cast<std::int32_t>(position));
            break;
        case CheckpointResult::Unanswered:
            context.outcome.linkLost = true;
            FailUpdate(context, Failure::Disconnected);
            return -1;
        case CheckpointResult::Aborted:
            return -1;
        }
        chunks = 0;
        stretchStart = context.time.NowMs();
    }
    return 0;
}

} // namespace dravo
