#include "update/flash_plan.h"

#include "res/resource.h"
#include "update/exchange.h"
#include "update/text_format.h"

#include <algorithm>
#include <limits>
#include <span>

namespace dravo {
namespace {

// Erase progress runs 0..10: 1 while the erase is under way, 10 when it is done.
constexpr std::int32_t ERASE_PROGRESS_END = 10;

bool IsBootStep(const FlashStep& step) { return step.address == 0; }

bool Succeeded(const ExchangeResult& result)
{
    return result.outcome == ExchangeOutcome::Accepted || result.outcome == ExchangeOutcome::Delivered;
}

// Reads the unit's version stamp and decides whether the boot region must be
// rewritten. Returns 0 with the decision in `rewrite`, or -1.
int CheckBootRegion(UpdateContext& context, bool& rewrite)
{
    UpdateState& state = context.window.State();
    rewrite = true;
    context.outcome.phase = UpdatePhase::ReadBack;

    // Without a whole image 142 there is no stamp to compare, and nothing sane to write.
    const FirmwareImage boot = context.resources.findImage(BOOT_IMAGE_ID);
    if (boot.data == nullptr || boot.size < BOOT_REGION_SIZE) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }

    state.m_readCount.store(0);
    const ExchangeResult result = RunExchange(context, ExchangeStep::ReadBack, [&state](SendBuffer& out) {
        return BuildReadRequest(out, state.m_model.load(), STAMP_ADDRESS, STAMP_SIZE);
    });
    if (!Succeeded(result))
        return -1;
    // Only bytes this read delivered count: a read reply without data rewrites the boot region.
    const Answer& answer = result.answer;
    if (answer.dataLength < STAMP_SIZE || answer.dataOffset > READ_BACK_SIZE - STAMP_SIZE)
        return 0;
    const std::uint8_t* unit = state.m_readBack.get() + answer.dataOffset;
    rewrite = !std::equal(unit, unit + STAMP_SIZE, boot.data + STAMP_ADDRESS);
    return 0;
}

} // namespace

int RunFlashPlan(UpdateContext& context)
{
    bool rewriteBoot = true;
    if (std::any_of(FLASH_PLAN.begin(), FLASH_PLAN.end(), IsBootStep)) {
        if (CheckBootRegion(context, rewriteBoot) != 0)
            return -1;
    }

    for (std::uint32_t j = 0; j < PLAN_STEP_COUNT; ++j) {
        const FlashStep& step = FLASH_PLAN[j];
        ShowStepCount(context, j + 1, PLAN_STEP_COUNT);
        context.outcome.planStep = j + 1;
        if (IsBootStep(step) && !rewriteBoot)
            continue;
        const int result = step.operation == FLASH_ERASE
                               ? EraseRegion(context, step.address, step.size)
                               : WriteImage(context, step.address, step.size, step.imageId);
        if (result != 0)
            return -1;
    }
    return 0;
}

int EraseRegion(UpdateContext& context, std::uint32_t address, std::uint32_t size)
{
    UpdateState& state = context.window.State();
    const std::string erasing = context.resources.loadText(IDS_ERASING_FLASH);
    context.outcome.phase = UpdatePhase::Erase;
    context.window.SetProgressRange(0, ERASE_PROGRESS_END);

    ExchangeHooks hooks;
    hooks.afterSend = [&](std::uint32_t) {
        context.outcome.flashChanged = true;
        context.window.SetProgress(1);
        context.window.ShowStatus(erasing.c_str());
    };
    const ExchangeResult result = RunExchange(
        context, ExchangeStep::Erase,
        [&](SendBuffer& out) { return BuildErase(out, state.m_model.load(), address, size); }, hooks);
    if (!Succeeded(result))
        return -1;
    context.window.SetProgress(ERASE_PROGRESS_END);
    return 0;
}

int WriteImage(UpdateContext& context, std::uint32_t address, std::uint32_t size, std::uint32_t imageId)
{
    UpdateState& state = context.window.State();
    context.outcome.phase = UpdatePhase::Write;
    const FirmwareImage image = context.resources.findImage(static_cast<int>(imageId));
    const std::uint32_t total = size != 0 ? size : image.size;
    // Never read past the image, and keep the total inside the progress bar's signed range.
    if (image.data == nullptr || total == 0 || total > image.size ||
        total > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }

    const std::string transmit = context.resources.loadText(IDS_DATA_TRANSMIT);
    std::array<char, 128> statusText{};
    context.window.SetProgressRange(0, static_cast<std::int32_t>(total));

    for (std::uint32_t position = 0; position < total;) {
        const std::uint32_t chunk = std::min(CHUNK_SIZE, total - position);
        ExchangeHooks hooks;
        hooks.afterSend = [&](std::uint32_t) {
            context.outcome.flashChanged = true;
            // The bytes acknowledged so far, not counting this chunk.
            const std::array<std::int64_t, 2> args{position, total};
            FormatText(statusText, transmit, args);
            context.window.ShowStatus(statusText.data());
        };
        // Packed straight from the image into the send buffer.
        const std::span<const std::uint8_t> bytes(image.data + position, chunk);
        const ExchangeResult result = RunExchange(
            context, ExchangeStep::Write,
            [&](SendBuffer& out) { return BuildWrite(out, state.m_model.load(), address + position, bytes); },
            hooks);
        if (!Succeeded(result))
            return -1;
        position += chunk;
        context.window.SetProgress(static_cast<std::int32_t>(position));
    }
    return 0;
}

} // namespace dravo
