#include "update/flash_plan.h"

#include "res/resource.h"
#include "update/text_format.h"

#include <algorithm>
#include <limits>
#include <span>

namespace dravo {
namespace {

// Erase progress runs 0..10: 1 while the erase is under way, 10 when it is done.
constexpr std::int32_t ERASE_PROGRESS_END = 10;

bool IsBootStep(const FlashStep& step) { return step.address == 0; }

// Reads the unit's version stamp and decides whether the boot region must be
// rewritten. Returns 0 with the decision in `rewrite`, or -1.
int CheckBootRegion(UpdateContext& context, bool& rewrite)
{
    UpdateState& state = context.window.State();
    rewrite = true;

    // Without a whole image 142 there is no stamp to compare, and nothing sane to write.
    const FirmwareImage boot = context.resources.findImage(BOOT_IMAGE_ID);
    if (boot.data == nullptr || boot.size < BOOT_REGION_SIZE) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }

    state.m_readCount.store(0);
    (void)SendBuilt(context, BuildReadRequest(context.send, state.m_model.load(), STAMP_ADDRESS, STAMP_SIZE));
    if (!WaitForReply(context, READ_BACK_TIMEOUT_MS)) {
        FailUpdate(context, IDS_TIMEOUT_ERROR3);
        return -1;
    }
    const std::int32_t status = state.m_replyStatus.load();
    if (status == REPLY_ABORTED)
        return -1;
    if (status != REPLY_OK) {
        FailUpdate(context, IDS_TRANSFER_ERROR);
        return -1;
    }
    // Only bytes this read delivered count: a reply without data leaves status 0
    // from the mode query and m_readBack as an earlier read left it.
    if (state.m_readCount.load() < static_cast<std::int32_t>(STAMP_SIZE))
        return 0;
    const std::uint8_t* unit = state.m_readBack.get();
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
    context.window.SetProgressRange(0, ERASE_PROGRESS_END);

    for (std::uint32_t retries = 0;; ++retries) {
        (void)SendBuilt(context, BuildErase(context.send, state.m_model.load(), address, size));
        context.window.SetProgress(1);
        context.window.ShowStatus(erasing.c_str());
        // An erase that goes unanswered may still be running: it is not sent again.
        if (!WaitForReply(context, ERASE_TIMEOUT_MS)) {
            FailUpdate(context, IDS_TIMEOUT_ERROR3);
            return -1;
        }
        const std::int32_t status = state.m_replyStatus.load();
        if (status == REPLY_OK) {
            context.window.SetProgress(ERASE_PROGRESS_END);
            return 0;
        }
        if (status == REPLY_ABORTED)
            return -1;
        if (retries >= ERASE_MAX_RETRIES) {
            FailUpdate(context, IDS_TRANSFER_ERROR);
            return -1;
        }
        context.time.Pause(RETRY_PAUSE_MS);
    }
}

int WriteImage(UpdateContext& context, std::uint32_t address, std::uint32_t size, std::uint32_t imageId)
{
    UpdateState& state = context.window.State();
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

    std::uint32_t position = 0;
    std::uint32_t retries = 0;
    for (;;) {
        const std::uint32_t chunk = std::min(CHUNK_SIZE, total - position);
        // Packed straight from the image into the send buffer.
        const std::span<const std::uint8_t> bytes(image.data + position, chunk);
        (void)SendBuilt(context, BuildWrite(context.send, state.m_model.load(), address + position, bytes));

        const std::array<std::int64_t, 2> args{position, total};
        FormatText(statusText, transmit, args);
        context.window.ShowStatus(statusText.data());

        int failText = IDS_TIMEOUT_ERROR2;
        if (WaitForReply(context, WRITE_TIMEOUT_MS)) {
            const std::int32_t status = state.m_replyStatus.load();
            if (status == REPLY_OK) {
                retries = 0;
                position += chunk;
                context.window.SetProgress(static_cast<std::int32_t>(position));
                if (position >= total)
                    return 0;
                continue;
            }
            if (status == REPLY_ABORTED)
                return -1;
            failText = IDS_TRANSFER_ERROR;
        }
        // Time-outs and refusals share the counter, so a chunk goes out at most 32 times.
        if (retries >= WRITE_MAX_RETRIES) {
            FailUpdate(context, failText);
            return -1;
        }
        ++retries;
        context.time.Pause(RETRY_PAUSE_MS);
    }
}

} // namespace dravo
