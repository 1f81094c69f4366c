#include "protocol/sysex_codec.h"
#include "tests/update/update_test_support.h"
#include "update/flash_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace dravo::test {
namespace {

// The plan's routines run on their own against a unit that is already in update mode.
struct PlanRun {
    explicit PlanRun(sim::UnitConfig config = {}, ResourceAccess resources = {})
        : unit(std::move(config))
        , host(unit)
        , context{host, host, host, resources, *send}
    {
        host.PrepareExecute();
        // The plan's own steps; the read-back after them has tests of its own.
        context.options.verify = false;
    }
    sim::CSimUnit unit;
    sim::CSimHost host;
    std::unique_ptr<SendBuffer> send = std::make_unique<SendBuffer>();
    UpdateContext context;
};

FirmwareImage NoImage129(int id)
{
    return id == 129 ? FirmwareImage{nullptr, 0} : FindFirmwareImage(id);
}
FirmwareImage NoImages(int)
{
    return {nullptr, 0};
}
FirmwareImage Short142(int id)
{
    FirmwareImage image = FindFirmwareImage(id);
    if (id == 142)
        image.size = 0x23000 - 1;
    return image;
}

struct Range {
    std::uint32_t begin;
    std::uint32_t end;
};

// Each image lies inside a region erased before it is written, and no two overlap.
TEST(FlashPlan, WritesOnlyIntoRegionsErasedBefore)
{
    std::vector<Range> erased;
    std::vector<Range> written;
    std::uint64_t total = 0;
    for (const FlashStep& step : FLASH_PLAN) {
        if (step.operation == FLASH_ERASE) {
            ASSERT_EQ(step.imageId, 0u);
            erased.push_back({step.address, step.address + step.size});
            continue;
        }
        ASSERT_EQ(step.operation, FLASH_WRITE);
        const auto image = ImageBytes(static_cast<int>(step.imageId));
        ASSERT_FALSE(image.empty()) << step.imageId;
        const Range w{step.address, step.address + static_cast<std::uint32_t>(image.size())};
        EXPECT_TRUE(std::any_of(erased.begin(), erased.end(), [&](const Range& e) {
            return e.begin <= w.begin && w.end <= e.end;
        })) << step.imageId;
        for (const Range& other : written)
            EXPECT_TRUE(w.end <= other.begin || other.end <= w.begin) << step.imageId;
        written.push_back(w);
        total += image.size();
    }
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(total, 3857816u);
    // Image 136 ends where the main region ends; image 133 at the end of flash.
    EXPECT_EQ(written[3].end, 0x3BA000u);
    EXPECT_EQ(written[0].end, 0x400000u);
}

TEST(WriteImage, SendsTheWholeImageInChunks)
{
    PlanRun run;
    EXPECT_EQ(WriteImage(run.context, 0x3FC000, 0, 133), 0);
    EXPECT_EQ(run.host.Window().rangeHigh, 16384);
    EXPECT_EQ(run.host.Window().position, 16384);
    const auto& writes = run.unit.Record().writes;
    ASSERT_EQ(writes.size(), 4u);
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(writes[k].address, 0x3FC000 + 4096 * k);
    const auto image = ImageBytes(133);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.unit.Flash().begin() + 0x3FC000));
    EXPECT_TRUE(run.host.Window().errors.empty());
}

TEST(WriteImage, SendsOnlyTheGivenSize)
{
    PlanRun run;
    EXPECT_EQ(WriteImage(run.context, 0x100000, 5000, 136), 0);
    const auto& writes = run.unit.Record().writes;
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].address, 0x101000u);
    EXPECT_EQ(writes[1].length, 904u);
    const auto image = ImageBytes(136).first(5000);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), run.unit.Flash().begin() + 0x100000));
    EXPECT_TRUE(AllBytes(run.unit.Flash().subspan(0x100000 + 5000, 100), 0xFF));
    EXPECT_EQ(run.host.Window().rangeHigh, 5000);
}

// Never read outside an image: a missing one, or a size beyond its end, fails before any send.
TEST(WriteImage, RefusesWhatIsNotInTheImage)
{
    struct Case {
        const char* name;
        ResourceAccess resources;
        std::uint32_t size;
        std::uint32_t imageId;
    };
    const Case cases[] = {
        {"unknown id", {}, 0, 130},
        {"image missing", {NoImage129, LoadWindowText}, 0, 129},
        {"size beyond the image", {}, 4097, 139},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanRun run({}, c.resources);
        EXPECT_EQ(WriteImage(run.context, 0, c.size, c.imageId), -1);
        EXPECT_EQ(run.host.Window().errors, std::vector<int>{IDS_TRANSFER_ERROR});
        EXPECT_EQ(run.host.Window().idleCount, 1u);
        EXPECT_EQ(run.unit.Record().Count(MessageKind::Write), 0u);
    }
}

TEST(EraseRegion, ShowsItsProgress)
{
    PlanRun run;
    EXPECT_EQ(EraseRegion(run.context, 0x3FC000, 0x4000), 0);
    const sim::WindowRecord& w = run.host.Window();
    EXPECT_EQ(w.rangeLow, 0);
    EXPECT_EQ(w.rangeHigh, 10);
    EXPECT_EQ(w.position, 10);
    EXPECT_EQ(w.status, "Erasing Flash memory.");
    ASSERT_EQ(run.unit.Record().erases.size(), 1u);
    EXPECT_EQ(run.unit.Record().erases[0].address, 0x3FC000u);
    EXPECT_EQ(run.unit.Record().erases[0].size, 0x4000u);
}

// A read data reply of `bytes`, checksum and all, as the unit would send it.
Bytes ReadReply(std::span<const std::uint8_t> bytes)
{
    const auto length = static_cast<std::uint32_t>(bytes.size());
    Bytes reply{0xF0,
                0x52,
                0x00,
                0x64,
                0x60,
                0x04,
                0x30,
                0x00,
                0x00,
                static_cast<std::uint8_t>(length & 0x7F),
                static_cast<std::uint8_t>(length >> 7)};
    const std::size_t at = reply.size();
    reply.resize(at + PackedLength(length) + 6);
    Pack7in8(std::span(reply).subspan(at), bytes);
    Encode7x5(SysExCrc32(bytes), std::span(reply).subspan(at + PackedLength(length)).first<5>());
    reply.back() = 0xF7;
    return reply;
}

// The boot region is skipped only on four bytes this read delivered, never on
// what an earlier read left in m_readBack.
TEST(RunFlashPlan, SkipsTheBootRegionOnlyOnAFreshMatchingStamp)
{
    const auto stamp = Stamp();
    struct Case {
        const char* name;
        Bytes replacement; // the unit's answer to the read request; empty: its own
        std::uint32_t writes;
    };
    const Case cases[] = {
        {"the unit's stamp matches", {}, WRITES_WITHOUT_BOOT},
        {"reply without data", {0xF0, 0x52, 0x00, 0x64, 0x60, 0x05, 0xF7}, FULL_UPDATE_WRITES},
        // Data of another length answers another read, never this one: the
        // read goes out again, and the unit's own stamp matches.
        {"two bytes delivered", ReadReply(stamp.first(2)), WRITES_WITHOUT_BOOT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitConfig config;
        if (!c.replacement.empty())
            config.faults.push_back({MessageKind::ReadRequest, 1, 1, FaultAction::Replace, 0, 0, c.replacement});
        PlanRun run(config);
        ASSERT_TRUE(run.unit.Program(0x22FFC, stamp));
        // An earlier read left the matching stamp behind, and the mode query status 0.
        UpdateState& state = run.host.State();
        std::copy(stamp.begin(), stamp.end(), state.m_readBack.get());
        state.m_readCount.store(4);
        state.m_replyStatus.store(REPLY_OK);

        EXPECT_EQ(RunFlashPlan(run.context), 0);
        EXPECT_TRUE(run.host.Window().errors.empty());
        EXPECT_EQ(run.unit.Record().Count(MessageKind::Write), c.writes);
        EXPECT_EQ(run.host.Window().steps.size(), 9u);
    }
}

// Left where it stood, the count would leave no room for the stamp, and the
// boot region would be rewritten although the unit's stamp matches.
TEST(RunFlashPlan, ResetsTheReadCountBeforeTheRead)
{
    PlanRun run;
    ASSERT_TRUE(run.unit.Program(0x22FFC, Stamp()));
    run.host.State().m_readCount.store(static_cast<std::int32_t>(READ_BACK_SIZE - 2));
    EXPECT_EQ(RunFlashPlan(run.context), 0);
    EXPECT_EQ(run.unit.Record().Count(MessageKind::Write), WRITES_WITHOUT_BOOT);
}

// Without a whole image 142 there is nothing to compare or write: fail before any message.
TEST(RunFlashPlan, FailsBeforeSendingWhenImage142IsNotWhole)
{
    for (const auto find : {NoImages, Short142}) {
        PlanRun run({}, {find, LoadWindowText});
        EXPECT_EQ(RunFlashPlan(run.context), -1);
        EXPECT_EQ(run.host.Window().errors, std::vector<int>{IDS_TRANSFER_ERROR});
        EXPECT_EQ(run.host.Window().idleCount, 1u);
        EXPECT_TRUE(run.unit.Record().sequence.empty());
    }
}

TEST(RunFlashPlan, StopsAtAMissingImage)
{
    UpdateRun run;
    run.Run({NoImage129, LoadWindowText});
    EXPECT_EQ(run.Window().errors, std::vector<int>{IDS_TRANSFER_ERROR});
    EXPECT_EQ(run.Window().idleCount, 1u);
    EXPECT_EQ(run.Window().steps.back(), "7/9");
    EXPECT_EQ(Summary(run.Unit()), "IdentityRequest ModeQuery ReadRequest*2 Erase ReadRequest Erase ReadRequest " +
                                       WriteStepSummary(4) + " Erase ReadRequest " + WriteStepSummary(35) +
                                       " Erase ReadRequest");
}

} // namespace
} // namespace dravo::test
