#include "update/verify.h"

#include "res/resource.h"
#include "update/checkpoint.h"
#include "update/exchange.h"
#include "update/flash_plan.h"

#include <algorithm>
#include <vector>

namespace dravo {
namespace {

struct Region {
    std::uint32_t address;
    std::span<const std::uint8_t> image;
};

struct Chunk {
    const Region* region;
    std::uint32_t position;
    std::uint32_t length;
};

enum class ReadResult : std::uint8_t { Equal, Differs, Failed };

ReadResult ReadAndCompare(UpdateContext& context, const Chunk& chunk)
{
    UpdateState& state = context.window.State();
    const std::uint32_t address = chunk.region->address + chunk.position;
    const ExchangeResult result = RunExchange(
        context, ExchangeStep::Verify,
        [&](SendBuffer& out) {
            state.m_readCount.store(0);
            return BuildReadRequest(out, state.m_model.load(), address, chunk.length);
        },
        {}, chunk.length);
    if (result.outcome != ExchangeOutcome::Delivered)
        return ReadResult::Failed; // the box was shown, or the window is closing
    const Answer& answer = result.answer;
    if (answer.dataLength != chunk.length || answer.dataOffset > READ_BACK_SIZE - chunk.length) {
        FailUpdate(context, IDS_CANT_VERIFY);
        return ReadResult::Failed;
    }
    const std::uint8_t* unit = state.m_readBack.get() + answer.dataOffset;
    const auto expected = chunk.region->image.subspan(chunk.position, chunk.length);
    return std::equal(expected.begin(), expected.end(), unit) ? ReadResult::Equal : ReadResult::Differs;
}

// Reads every chunk of `chunks`; the ones that differ go to `differing`. 0 or -1.
int ReadAll(UpdateContext& context, const std::vector<Chunk>& chunks, std::vector<Chunk>& differing)
{
    differing.clear();
    std::int32_t done = 0;
    context.window.SetProgressRange(0, static_cast<std::int32_t>(chunks.size()));
    for (const Chunk& chunk : chunks) {
        switch (ReadAndCompare(context, chunk)) {
        case ReadResult::Equal:
            break;
        case ReadResult::Differs:
            differing.push_back(chunk);
            break;
        case ReadResult::Failed:
            return -1;
        }
        context.window.SetProgress(++done);
    }
    return 0;
}

std::vector<Region> WrittenRegions(UpdateContext& context, bool bootWritten)
{
    std::vector<Region> regions;
    for (const FlashStep& step : FLASH_PLAN) {
        if (step.operation != FLASH_WRITE || (step.address == 0 && !bootWritten))
            continue;
        const FirmwareImage image = context.resources.findImage(static_cast<int>(step.imageId));
        const std::uint32_t total = step.size != 0 ? std::min(step.size, image.size) : image.size;
        if (image.data != nullptr)
            regions.push_back({step.address, std::span(image.data, total)});
    }
    return regions;
}

} // namespace

int VerifyFlash(UpdateContext& context, bool bootWritten)
{
    context.outcome.phase = UpdatePhase::Verify;
    if (context.outcome.checkpoints != ProbeForm::Read) {
        // The unit refuses or ignores reads of its flash.
        FailUpdate(context, IDS_CANT_VERIFY);
        return -1;
    }
    ShowStatusText(context, IDS_VERIFYING);
    const std::vector<Region> regions = WrittenRegions(context, bootWritten);
    std::vector<Chunk> chunks;
    for (const Region& region : regions) {
        const auto total = static_cast<std::uint32_t>(region.image.size());
        for (std::uint32_t position = 0; position < total; position += CHUNK_SIZE)
            chunks.push_back({&region, position, std::min(CHUNK_SIZE, total - position)});
    }

    std::vector<Chunk> differing;
    if (ReadAll(context, chunks, differing) != 0)
        return -1;
    if (!differing.empty()) {
        const std::string transmit = context.resources.loadText(IDS_DATA_TRANSMIT);
        for (const Chunk& chunk : differing) {
            if (WriteChunk(context, chunk.region->address, chunk.region->image, chunk.position, chunk.length,
                           transmit) != 0)
                return -1;
            ++context.outcome.rewrittenChunks;
        }
        ShowStatusText(context, IDS_VERIFYING);
        const std::vector<Chunk> rewritten = differing;
        if (ReadAll(context, rewritten, differing) != 0)
            return -1;
        if (!differing.empty()) {
            FailUpdate(context, IDS_VERIFY_ERROR);
            return -1;
        }
    }
    context.outcome.verified = true;
    return 0;
}

} // namespace dravo
