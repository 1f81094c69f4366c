#include "update/verify.h"

#include "update/exchange.h"
#include "update/flash_plan.h"
#include "update/flash_read.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace dravo {
namespace {

constexpr std::uint32_t NO_STEP = ~std::uint32_t{0};

// One stretch of what the plan touched, with the steps that make it.
struct Touched {
    FlashExtent extent;
    std::uint32_t eraseStep = NO_STEP; // the plan step that last erases it
    std::uint32_t writeStep = NO_STEP; // the write step of its image; NO_STEP for an erased gap
    bool written = false;              // this update wrote it (not so for a skipped boot region)
};

bool Covers(const FlashStep& step, std::uint32_t address)
{
    return address >= step.address && address - step.address < step.size;
}

// The last erase step before `before` (in plan order) that covers `address`.
std::uint32_t OwningErase(std::uint32_t address, std::uint32_t before)
{
    std::uint32_t owner = NO_STEP;
    for (std::uint32_t j = 0; j < before; ++j) {
        const FlashStep& step = FLASH_PLAN[j];
        if (step.operation == FLASH_ERASE && Covers(step, address))
            owner = j;
    }
    return owner;
}

std::vector<Touched> TouchedByPlan(UpdateContext& context, bool bootWritten)
{
    std::vector<Touched> touched;
    // The images, where the plan writes them (the boot image also when skipped).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> filled;
    for (std::uint32_t k = 0; k < PLAN_STEP_COUNT; ++k) {
        const FlashStep& step = FLASH_PLAN[k];
        if (step.operation != FLASH_WRITE)
            continue;
        const FirmwareImage image = context.resources.findImage(static_cast<int>(step.imageId));
        const std::uint32_t total = step.size != 0 ? std::min(step.size, image.size) : image.size;
        if (image.data == nullptr || total == 0)
            continue;
        touched.push_back(
            {{step.address, total, image.data}, OwningErase(step.address, k), k, bootWritten || !IsBootStep(step)});
        filled.emplace_back(step.address, step.address + total);
    }
    // The erased ranges no image fills must read 0xFF.
    for (std::uint32_t j = 0; j < PLAN_STEP_COUNT; ++j) {
        const FlashStep& step = FLASH_PLAN[j];
        if (step.operation != FLASH_ERASE || !StepRuns(step, bootWritten))
            continue;
        for (std::uint32_t at = step.address; at < step.address + step.size;) {
            const auto inside = std::find_if(filled.begin(), filled.end(),
                                             [at](const auto& f) { return at >= f.first && at < f.second; });
            if (inside != filled.end()) {
                at = inside->second;
                continue;
            }
            // A gap runs to the next image or the erase's end; a later erase
            // that covers it takes it over, and only its own gap is listed.
            std::uint32_t end = step.address + step.size;
            for (const auto& f : filled) {
                if (f.first > at && f.first < end)
                    end = f.first;
            }
            if (OwningErase(at, PLAN_STEP_COUNT) == j)
                touched.push_back({{at, end - at, nullptr}, j, NO_STEP, true});
            at = end;
        }
    }
    return touched;
}

struct Differs {
    std::size_t touched; // index into the touched list
    FlashExtent read;
};

// The unit refused even short reads.
constexpr int UNSERVED = 1;

// Reads every stretch of `which` back; what differs goes to `differing`. 0,
// UNSERVED (no box shown yet) or -1.
int ReadAll(UpdateContext& context, const std::vector<Touched>& touched, const std::vector<std::size_t>& which,
            std::vector<Differs>& differing)
{
    differing.clear();
    std::uint32_t reads = 0;
    std::uint32_t serial = context.flashReads;
    for (const std::size_t i : which)
        reads += ReadBackCount(touched[i].extent.size, serial, context.readLimit);
    ShowStatusText(context, UpdateText::Verifying);
    context.view.SetProgressRange(0, static_cast<std::int32_t>(reads));
    std::int32_t done = 0;
    const auto step = [&] { context.view.SetProgress(std::min(++done, static_cast<std::int32_t>(reads))); };
    for (const std::size_t i : which) {
        std::vector<FlashExtent> found;
        switch (ReadBackExtent(context, touched[i].extent, found, step)) {
        case ReadBackResult::Done:
            break;
        case ReadBackResult::Unserved:
            return UNSERVED;
        case ReadBackResult::Failed:
            return -1;
        }
        for (const FlashExtent& read : found)
            differing.push_back({i, read});
    }
    return 0;
}

// Erases the region of plan step `j` again and writes every image of the
// steps after it that lie inside it, showing each step as the plan does. 0 or -1.
int RedoRegion(UpdateContext& context, std::uint32_t j)
{
    const FlashStep& erase = FLASH_PLAN[j];
    ShowStepCount(context, j + 1, PLAN_STEP_COUNT);
    context.outcome.planStep = j + 1;
    if (EraseRegion(context, erase.address, erase.size) != 0)
        return -1;
    for (std::uint32_t k = j + 1; k < PLAN_STEP_COUNT; ++k) {
        const FlashStep& step = FLASH_PLAN[k];
        if (step.operation != FLASH_WRITE || !Covers(erase, step.address))
            continue;
        ShowStepCount(context, k + 1, PLAN_STEP_COUNT);
        context.outcome.planStep = k + 1;
        if (WriteImage(context, step.address, step.size, step.imageId) != 0)
            return -1;
    }
    ShowStepCount(context, PLAN_STEP_COUNT, PLAN_STEP_COUNT);
    context.outcome.planStep = PLAN_STEP_COUNT;
    context.outcome.phase = UpdatePhase::Verify;
    return 0;
}

// The image chunks (positions in their image, as the plan cut them) that a differing read overlaps.
void ChunksOf(const Touched& touched, const FlashExtent& read, std::set<std::uint32_t>& positions)
{
    const std::uint32_t first = (read.address - touched.extent.address) / CHUNK_SIZE;
    const std::uint32_t last = (read.address + read.size - 1 - touched.extent.address) / CHUNK_SIZE;
    for (std::uint32_t c = first; c <= last; ++c)
        positions.insert(c * CHUNK_SIZE);
}

// After an earlier read-back delivered: a unit that now refuses reads fails it.
int FailUnserved(UpdateContext& context, int read)
{
    if (read == UNSERVED)
        FailUpdate(context, Failure::CannotVerify);
    return -1;
}

} // namespace

int VerifyFlash(UpdateContext& context, bool bootWritten)
{
    context.outcome.phase = UpdatePhase::Verify;
    if (context.outcome.checkpoints != CheckpointForm::Read) {
        // The unit refuses or ignores reads of its flash beyond the stamp:
        // nothing can be read back. Asked for, that fails the update.
        if (context.options.verifyRequired) {
            FailUpdate(context, Failure::CannotVerify);
            return -1;
        }
        context.outcome.readBack = ReadBack::Unreadable;
        return 0;
    }
    const std::vector<Touched> touched = TouchedByPlan(context, bootWritten);
    std::vector<std::size_t> all(touched.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;

    std::vector<Differs> differing;
    switch (ReadAll(context, touched, all, differing)) {
    case 0:
        break;
    case UNSERVED:
        // It answers the checkpoints' few bytes but refuses reads of the
        // read-back's size from the first one on: it cannot be read back.
        if (!context.readBackDelivered && !context.options.verifyRequired) {
            context.outcome.readBack = ReadBack::Unreadable;
            return 0;
        }
        FailUpdate(context, Failure::CannotVerify);
        return -1;
    default:
        return -1;
    }

    // Written chunks that differ are written again and read again; gaps that
    // are not blank, a skipped boot region that differs, and chunks a second
    // write did not mend have their region erased and written again.
    std::set<std::uint32_t> redo;
    std::vector<std::pair<std::size_t, std::set<std::uint32_t>>> rewrite;
    for (const Differs& d : differing) {
        const Touched& t = touched[d.touched];
        if (!t.written || t.writeStep == NO_STEP) {
            redo.insert(t.eraseStep);
            continue;
        }
        const auto at = std::find_if(rewrite.begin(), rewrite.end(),
                                     [&](const auto& r) { return r.first == d.touched; });
        auto& positions = at != rewrite.end() ? at->second
                                              : rewrite.emplace_back(d.touched, std::set<std::uint32_t>{}).second;
        ChunksOf(t, d.read, positions);
    }
    if (!rewrite.empty()) {
        const std::string transmit = LoadUpdateText(context, UpdateText::DataTransmit);
        std::vector<Touched> chunks;
        for (const auto& [index, positions] : rewrite) {
            const Touched& t = touched[index];
            const std::span<const std::uint8_t> image(t.extent.expected, t.extent.size);
            for (const std::uint32_t position : positions) {
                const std::uint32_t length = std::min(CHUNK_SIZE, t.extent.size - position);
                if (WriteChunk(context, t.extent.address, image, position, length, transmit) != 0)
                    return -1;
                ++context.outcome.rewrittenChunks;
                Touched chunk = t;
                chunk.extent = {t.extent.address + position, length, t.extent.expected + position};
                chunks.push_back(chunk);
            }
        }
        context.outcome.phase = UpdatePhase::Verify;
        std::vector<std::size_t> which(chunks.size());
        for (std::size_t i = 0; i < which.size(); ++i)
            which[i] = i;
        if (const int read = ReadAll(context, chunks, which, differing); read != 0)
            return FailUnserved(context, read);
        for (const Differs& d : differing)
            redo.insert(chunks[d.touched].eraseStep);
    }

    for (const std::uint32_t j : redo) {
        if (j == NO_STEP) {
            FailUpdate(context, Failure::VerifyFailed); // nothing in the plan could mend it
            return -1;
        }
        if (IsBootStep(FLASH_PLAN[j]) && !bootWritten)
            context.outcome.bootRewrittenAfterReadBack = true;
        if (RedoRegion(context, j) != 0)
            return -1;
        std::vector<std::size_t> region;
        for (std::size_t i = 0; i < touched.size(); ++i) {
            if (touched[i].eraseStep == j)
                region.push_back(i);
        }
        if (const int read = ReadAll(context, touched, region, differing); read != 0)
            return FailUnserved(context, read);
        if (!differing.empty()) {
            FailUpdate(context, Failure::VerifyFailed);
            return -1;
        }
    }
    context.outcome.readBack = ReadBack::Equal;
    context.outcome.verified = true;
    return 0;
}

} // namespace dravo
