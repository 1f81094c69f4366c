// Units that behave like real hardware with small quirks: an answer sent a
// second time some link cycles later, Identity Requests answered ahead of the
// flash work, a slow erase, reads served only for the stamp, a lossy link.
// Each update either completes with every image in the flash or fails with a
// box that says so; a completed update is never taken on the status text.
#include "tests/update/update_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace dravo::test {
namespace {

constexpr std::uint8_t BEFORE = 0x5A; // neither erased nor any image's bytes

sim::Fault Hit(MessageKind kind, std::uint32_t first, FaultAction action, std::uint32_t delayMs = 0)
{
    return {kind, first, 1, action, sim::STATUS_INJECTED, delayMs, {}};
}

::testing::AssertionResult EveryImageInTheFlash(const sim::CSimUnit& unit)
{
    for (const ImagePlace& place : IMAGE_PLACES) {
        const auto image = ImageBytes(place.id);
        const auto flash = unit.Flash().subspan(place.address, image.size());
        const auto at = std::mismatch(image.begin(), image.end(), flash.begin());
        if (at.first != image.end())
            return ::testing::AssertionFailure()
                   << "image " << place.id << " differs at offset " << (at.first - image.begin());
    }
    return ::testing::AssertionSuccess();
}

// The erased range no image fills reads 0xFF, as after its erase.
::testing::AssertionResult TouchedGapsErased(const sim::CSimUnit& unit)
{
    const std::uint32_t end129 = 0x023000 + static_cast<std::uint32_t>(ImageBytes(129).size());
    if (!AllBytes(unit.Flash().subspan(end129, 0x0A4000 - end129), 0xFF))
        return ::testing::AssertionFailure() << "the erased range after image 129 holds data";
    return ::testing::AssertionSuccess();
}

struct QuirkCase {
    const char* name;
    std::function<void(sim::UnitConfig&, sim::HostOptions&)> setup;
    CheckpointForm checkpoints; // how the update's checkpoints reached the unit
    int error = 0;              // 0: completes; else the box of an honest failure
};

const QuirkCase QUIRKS[] = {
    // The copy arrives after the next write went out and is taken for its
    // answer; from there every answer is one message behind, until a chunk
    // lost on the way evens the count. Only the copy nobody was owed, seen at
    // the checkpoint, shows it; the chunks since go out again.
    {"a copy some cycles after the next write, then a chunk lost on the way",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 5, FaultAction::Duplicate, 2),
                     Hit(MessageKind::Write, 20, FaultAction::Lose)};
     },
     CheckpointForm::Read},
    {"a copy some cycles after the next write, then a chunk refused",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 40, FaultAction::Duplicate, 3),
                     Hit(MessageKind::Write, 60, FaultAction::Refuse)};
     },
     CheckpointForm::Read},
    {"a copy seconds later, then a chunk lost",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 50, FaultAction::Duplicate, 1500),
                     Hit(MessageKind::Write, 90, FaultAction::Lose)};
     },
     CheckpointForm::Read},
    // Each copy makes one stretch unproven and written again; the redos a
    // stretch may take are counted per stretch, not over the update.
    {"more copies far apart than one stretch may be redone",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.writeMsPerChunk = 4;
         for (std::uint32_t write = 100; write <= 800; write += 100)
             u.faults.push_back(Hit(MessageKind::Write, write, FaultAction::Duplicate, 2));
     },
     CheckpointForm::Read},
    // On the tick. The copy of chunk 4's answer comes more than a second
    // later, while chunk 16, lost on the way, waits for its answer, and is
    // taken for it; chunk 17 is lost too and times out. The missing answer
    // makes the stretch go out again, chunk 16 with it.
    {"a late copy taken for a lost chunk's answer, then a time-out",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.faults = {Hit(MessageKind::Write, 4, FaultAction::Duplicate, 1150),
                     {MessageKind::Write, 16, 2, FaultAction::Lose, sim::STATUS_INJECTED, 0, {}}};
     },
     CheckpointForm::Read},
    // Chunk 20 is answered with a read reply without data, not a status; the
    // late copy of chunk 3's answer is taken for its answer. Read data that
    // answered no read makes the stretch go out again.
    {"a late copy taken for a chunk answered with read data",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.faults = {
             Hit(MessageKind::Write, 3, FaultAction::Duplicate, 1150),
             {MessageKind::Write, 20, 1, FaultAction::Refuse, 0, 0, {0xF0, 0x52, 0x00, 0x64, 0x60, 0x00, 0xF7}}};
     },
     CheckpointForm::Read},
    // The erase of the main region takes 32 s, over its 30 s wait, and is
    // answered in order: its answer comes before the checkpoint's and is taken.
    {"a big erase slower than its wait", [](sim::UnitConfig& u, sim::HostOptions&) { u.timing.eraseMsPer4K = 35; },
     CheckpointForm::Read},
    // A USB side that answers Identity Requests itself, ahead of the work
    // queued; checkpoints are reads, which it cannot answer early.
    {"identity requests answered ahead, a write answered late",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.identityAhead = true;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 5, FaultAction::Stall, 1300),
                     Hit(MessageKind::Write, 7, FaultAction::Lose)};
     },
     CheckpointForm::Read},
    // The same unit serving only the stamp read: Identity Requests are the
    // checkpoints, answered ahead of the work, so nothing proves the order.
    // The late answer comes when nobody is owed it any more: the update
    // cannot know which chunks landed and fails, rather than call a flash
    // with a chunk missing complete.
    {"identity requests answered ahead, reads refused beyond the stamp, a write answered late",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.identityAhead = true;
         u.reads = sim::ReadPolicy::StampOnlyRefuse;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 5, FaultAction::Stall, 1300),
                     Hit(MessageKind::Write, 7, FaultAction::Lose)};
     },
     CheckpointForm::Identity, IDS_TRANSFER_ERROR},
    {"identity requests answered ahead, reads refused beyond the stamp",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.identityAhead = true;
         u.reads = sim::ReadPolicy::StampOnlyRefuse;
         u.timing.writeMsPerChunk = 4;
     },
     CheckpointForm::Identity},
    {"reads ignored beyond the stamp",
     [](sim::UnitConfig& u, sim::HostOptions&) { u.reads = sim::ReadPolicy::StampOnlyIgnore; },
     CheckpointForm::Identity},
    // A copy of chunk 1's answer two milliseconds later, while chunk 2 is
    // programmed, then chunk 3 lost on the way, in image 133's one stretch:
    // chunk 2 takes the copy, chunk 3 takes chunk 2's answer, the loss evens
    // the count, and the stretch's last bytes are right. Only the bytes read
    // back show chunk 3 missing; it is written again.
    {"a copy, then a loss, early in a stretch",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::Write, 1, FaultAction::Duplicate, 2),
                     Hit(MessageKind::Write, 3, FaultAction::Lose)};
     },
     CheckpointForm::Read},
    // The stamp read's answer copied a millisecond later: the read that
    // decides the checkpoints' form must not take it for its own.
    // The unit takes 2 ms over every message, so the copy comes first.
    {"the stamp read's answer copied late, then a copy and a loss",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.replyDelayMs = 2;
         u.timing.writeMsPerChunk = 4;
         u.faults = {Hit(MessageKind::ReadRequest, 1, FaultAction::Duplicate, 1),
                     Hit(MessageKind::Write, 1, FaultAction::Duplicate, 2),
                     Hit(MessageKind::Write, 3, FaultAction::Lose)};
     },
     CheckpointForm::Read},
    // Answered "stored", nothing programmed (a power dip).
    {"a write answered but not programmed",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.faults = {Hit(MessageKind::Write, 300, FaultAction::NotProgrammed)};
     },
     CheckpointForm::Read},
    // An address byte damaged on the way: the chunk lands in the erased range
    // between images 129 and 139, or over the chunk after it. Programming
    // cannot bring back the bits it cleared: the region is erased and
    // written again.
    {"a chunk stored in the erased range between images",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         sim::Fault fault = Hit(MessageKind::Write, 50, FaultAction::Misplace);
         fault.addressOffset = 0x0A0000 - (0x023000 + 10 * 4096);
         u.faults = {fault};
     },
     CheckpointForm::Read},
    {"a chunk stored over its neighbour",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         sim::Fault fault = Hit(MessageKind::Write, 60, FaultAction::Misplace);
         fault.addressOffset = 4096;
         u.faults = {fault};
     },
     CheckpointForm::Read},
    // A 38 s erase against its 30 s wait: the checkpoint read after the
    // time-out goes out again within its wait, and the answers, a
    // millisecond apart on the line and taken on arrival, bring the second
    // send's after the next checkpoint went out.
    {"a 38 s erase, answers paced on the line",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         u.timing.bytesPerSecond = 31250;
         u.timing.eraseMsPer4K = 42;
     },
     CheckpointForm::Read},
    // The big erase's answer lost three times in a row while every
    // checkpoint is answered: the range reads back blank, so it is not sent again.
    {"the big erase's answer lost three times",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.timing.eraseMsPer4K = 30;
         u.faults = {{MessageKind::Erase, 4, 3, FaultAction::Drop, sim::STATUS_INJECTED, 0, {}}};
     },
     CheckpointForm::Read},
    // Checked by Identity Requests: one Identity Reply lost goes out again.
    {"identity checkpoints, one reply lost",
     [](sim::UnitConfig& u, sim::HostOptions&) {
         u.reads = sim::ReadPolicy::StampOnlyRefuse;
         u.faults = {Hit(MessageKind::IdentityRequest, 20, FaultAction::Drop)};
     },
     CheckpointForm::Identity},
    // One message in 20 lost, either way, answers taken on arrival.
    {"a lossy link, answers on arrival",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.tickMs = 0;
         h.lossOneIn = 20;
         h.lossSeed = 7;
         u.timing.writeMsPerChunk = 1;
     },
     CheckpointForm::Read},
    {"a lossy link, on the tick, with a slow erase",
     [](sim::UnitConfig& u, sim::HostOptions& h) {
         h.lossOneIn = 20;
         h.lossSeed = 11;
         u.timing.eraseMsPer4K = 35;
     },
     CheckpointForm::Read},
};

void PrintTo(const QuirkCase& row, std::ostream* out)
{
    *out << row.name;
}

class UnitQuirk : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(UnitQuirk, CompletesWithEveryImageInTheFlashOrFailsSayingSo)
{
    const QuirkCase& c = GetParam();
    sim::UnitConfig config;
    config.fill = BEFORE;
    sim::HostOptions options;
    options.recordStatuses = false;
    c.setup(config, options);
    UpdateRun run(config, options);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);

    EXPECT_EQ(outcome.checkpoints, c.checkpoints);
    if (c.error != 0) {
        EXPECT_EQ(outcome.result, UpdateResult::Failed);
        EXPECT_EQ(run.Window().errors, std::vector<int>{c.error});
        EXPECT_NE(run.Window().status, "Version update completed.");
        EXPECT_EQ(run.Unit().Count(MessageKind::Finish), 0u);
        return;
    }
    EXPECT_EQ(outcome.result, UpdateResult::Completed) << "error box " << outcome.errorText;
    EXPECT_TRUE(run.Window().errors.empty());
    EXPECT_TRUE(EveryImageInTheFlash(run.unit));
    EXPECT_TRUE(TouchedGapsErased(run.unit));
    EXPECT_EQ(outcome.readBack, c.checkpoints == CheckpointForm::Read ? ReadBack::Equal : ReadBack::Unreadable);
    EXPECT_GT(outcome.checkpointCount, 9u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnitQuirk, ::testing::ValuesIn(QUIRKS), CaseName<QuirkCase>);

// The slow erase is not sent again: its late answer is its own.
TEST(UnitQuirkDetail, ASlowEraseGoesOutOnce)
{
    sim::UnitConfig config;
    config.timing.eraseMsPer4K = 35;
    UpdateRun run(config);
    run.Run();
    EXPECT_EQ(run.Unit().Count(MessageKind::Erase), 4u);
    EXPECT_TRUE(run.Window().errors.empty());
    EXPECT_TRUE(EveryImageInTheFlash(run.unit));
}

// The copy that proves the sides out of step makes the chunks since the last
// proven checkpoint go out again, and the outcome counts them. On the tick a
// checkpoint comes every TICK_CHECKPOINT_EVERY chunks until the copy; from
// then on every chunk has its own.
TEST(UnitQuirkDetail, ACopyNobodyWasOwedRewritesTheChunksSinceTheLastCheckpoint)
{
    sim::UnitConfig config;
    config.fill = BEFORE;
    // The copy comes CHECKPOINT_COST_RATIO + 5 ticks after chunk 5's answer,
    // after image 142's first stretch (writes 5 onwards) was proven: in its
    // second, the last chunks of its 35, which go out again.
    constexpr std::uint32_t TICK_MS = 50;
    config.faults = {Hit(MessageKind::Write, 5, FaultAction::Duplicate, (CHECKPOINT_COST_RATIO + 5) * TICK_MS)};
    UpdateRun run(config);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);
    constexpr std::uint32_t SECOND_STRETCH = 35 - TICK_CHECKPOINT_EVERY;
    EXPECT_EQ(outcome.result, UpdateResult::Completed);
    EXPECT_EQ(outcome.rewrittenChunks, SECOND_STRETCH);
    EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES + SECOND_STRETCH);
    EXPECT_TRUE(EveryImageInTheFlash(run.unit));
    // Every chunk after the copy got a checkpoint of its own.
    EXPECT_GT(outcome.checkpointCount, 900u);
}

// A unit that answers a checkpoint within the clock's millisecond does not
// make checkpoints free: they are still spaced, here by the chunk limit,
// since writing takes no time either. Counting them free proved every chunk
// on its own and made a fast link's update a third slower.
TEST(UnitQuirkDetail, CheckpointsAnsweredAtOnceAreStillSpaced)
{
    sim::HostOptions options;
    options.tickMs = 0;
    UpdateRun run(sim::UnitConfig{}, options);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);
    ASSERT_EQ(outcome.result, UpdateResult::Completed);
    EXPECT_TRUE(EveryImageInTheFlash(run.unit));
    std::uint32_t expected = 4; // one after each erase
    for (const ImagePlace& place : IMAGE_PLACES) {
        const auto chunks = static_cast<std::uint32_t>((ImageBytes(place.id).size() + CHUNK_SIZE - 1) / CHUNK_SIZE);
        expected += (chunks + CHECKPOINT_EVERY_CHUNKS - 1) / CHECKPOINT_EVERY_CHUNKS;
    }
    EXPECT_EQ(outcome.checkpointCount, expected);
}

// Image 133 with a tail of 0xFF bytes, as real firmware has: erased flash
// reads the same, so only a byte before the tail shows its chunk landed.
FirmwareImage ImageWithErasedTail(int id)
{
    static const std::vector<std::uint8_t> tailed = [] {
        const auto image = ImageBytes(133);
        std::vector<std::uint8_t> bytes(image.begin(), image.end());
        std::fill(bytes.end() - 300, bytes.end(), std::uint8_t{0xFF});
        bytes[bytes.size() - 301] = 0x00;
        return bytes;
    }();
    if (id == 133)
        return {tailed.data(), static_cast<std::uint32_t>(tailed.size())};
    return FindFirmwareImage(id);
}

TEST(UnitQuirkDetail, ACheckpointReadsBytesOfItsChunkThatAreNotErased)
{
    sim::UnitConfig config;
    // Image 133's last chunk answered "stored" and not programmed.
    config.faults = {Hit(MessageKind::Write, 4, FaultAction::NotProgrammed)};
    UpdateRun run(config);
    run.host.PrepareExecute();
    ResourceAccess resources;
    resources.findImage = ImageWithErasedTail;
    UpdateOptions options;
    options.verify = false; // the checkpoint alone must show it
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host, resources, options);
    ASSERT_EQ(outcome.result, UpdateResult::Completed);
    EXPECT_EQ(outcome.readBack, ReadBack::Off);
    const FirmwareImage tailed = ImageWithErasedTail(133);
    EXPECT_TRUE(std::equal(tailed.data, tailed.data + tailed.size, run.unit.Flash().begin() + 0x3FC000));
    // The stretch the checkpoint did not prove went out again.
    EXPECT_GT(outcome.rewrittenChunks, 0u);
}

// Identity Requests prove no order against queued work, so a unit checked by
// them gets a checkpoint after every chunk however fast its answers come.
TEST(UnitQuirkDetail, IdentityCheckpointsComeAfterEveryChunkOnAFastLink)
{
    sim::UnitConfig unit;
    unit.reads = sim::ReadPolicy::StampOnlyRefuse;
    sim::HostOptions options;
    options.tickMs = 0;
    UpdateRun run(unit, options);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);
    ASSERT_EQ(outcome.result, UpdateResult::Completed);
    EXPECT_TRUE(EveryImageInTheFlash(run.unit));
    EXPECT_EQ(outcome.checkpoints, CheckpointForm::Identity);
    std::uint32_t expected = 4; // one after each erase
    for (const ImagePlace& place : IMAGE_PLACES)
        expected += static_cast<std::uint32_t>((ImageBytes(place.id).size() + CHUNK_SIZE - 1) / CHUNK_SIZE);
    EXPECT_EQ(outcome.checkpointCount, expected);
}

// The read-back before the finish (on by default; --verify requires it).
struct VerifyCase {
    const char* name;
    std::function<void(sim::UnitConfig&)> setup;
    UpdateResult result;
    int error;               // the box of a failed one
    std::uint32_t rewritten; // chunks written again after the read-back
    bool required = false;   // --verify: a flash that cannot be read fails the update
    ReadBack readBack = ReadBack::Equal;
};

const VerifyCase VERIFIES[] = {
    {"every chunk as written", [](sim::UnitConfig&) {}, UpdateResult::Completed, 0, 0},
    // A bit that failed to program stays 1; a second program clears it.
    {"a bit that failed to program",
     [](sim::UnitConfig& u) { u.faults = {Hit(MessageKind::Write, 100, FaultAction::WeakBit)}; },
     UpdateResult::Completed, 0, 1},
    // Every chunk from 900 on keeps a bit, the second time too, and after the
    // region is erased and written again.
    {"bits that never program",
     [](sim::UnitConfig& u) {
         u.faults = {{MessageKind::Write, 900, 0, FaultAction::WeakBit, 0, 0, {}}};
     },
     UpdateResult::Failed, IDS_VERIFY_ERROR, 0},
    {"a unit that refuses reads beyond the stamp, read-back required",
     [](sim::UnitConfig& u) { u.reads = sim::ReadPolicy::StampOnlyRefuse; }, UpdateResult::Failed, IDS_CANT_VERIFY, 0,
     true},
    {"a unit that ignores reads beyond the stamp, read-back required",
     [](sim::UnitConfig& u) { u.reads = sim::ReadPolicy::StampOnlyIgnore; }, UpdateResult::Failed, IDS_CANT_VERIFY, 0,
     true},
    // By default such a unit completes as before, and the outcome says the
    // flash was not read back.
    {"a unit that refuses reads beyond the stamp",
     [](sim::UnitConfig& u) { u.reads = sim::ReadPolicy::StampOnlyRefuse; }, UpdateResult::Completed, 0, 0, false,
     ReadBack::Unreadable},
    {"a unit that ignores reads beyond the stamp",
     [](sim::UnitConfig& u) { u.reads = sim::ReadPolicy::StampOnlyIgnore; }, UpdateResult::Completed, 0, 0, false,
     ReadBack::Unreadable},
    {"a read-back answer lost",
     [](sim::UnitConfig& u) { u.faults = {Hit(MessageKind::ReadRequest, 80, FaultAction::Drop)}; },
     UpdateResult::Completed, 0, 0},
    // A unit that serves only shorter reads: a refused read is asked for in
    // halves. One that serves only the checkpoints' few bytes cannot be read
    // back, and completes saying so (or fails, when the read-back is required).
    {"a unit that serves reads of at most 1000 bytes", [](sim::UnitConfig& u) { u.maxReadLength = 1000; },
     UpdateResult::Completed, 0, 0},
    {"a unit that serves reads of at most 16 bytes", [](sim::UnitConfig& u) { u.maxReadLength = 16; },
     UpdateResult::Completed, 0, 0, false, ReadBack::Unreadable},
    {"a unit that serves reads of at most 16 bytes, read-back required",
     [](sim::UnitConfig& u) { u.maxReadLength = 16; }, UpdateResult::Failed, IDS_CANT_VERIFY, 0, true},
    // Data damaged on the way is a loss: the read goes out again.
    {"a read-back answer with a bad checksum",
     [](sim::UnitConfig& u) { u.faults = {Hit(MessageKind::ReadRequest, 300, FaultAction::CorruptChecksum)}; },
     UpdateResult::Completed, 0, 0, true},
};

void PrintTo(const VerifyCase& row, std::ostream* out)
{
    *out << row.name;
}

class UpdateVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(UpdateVerify, ClaimsNothingTheBytesDoNotShow)
{
    const VerifyCase& c = GetParam();
    sim::UnitConfig config;
    config.fill = BEFORE;
    c.setup(config);
    UpdateRun run(config);
    run.host.PrepareExecute();
    UpdateOptions options;
    options.verifyRequired = c.required;
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host, {}, options);

    EXPECT_EQ(outcome.result, c.result);
    if (c.result == UpdateResult::Completed) {
        EXPECT_EQ(outcome.readBack, c.readBack);
        EXPECT_EQ(outcome.verified, c.readBack == ReadBack::Equal);
        EXPECT_TRUE(run.Window().errors.empty());
        EXPECT_TRUE(EveryImageInTheFlash(run.unit));
        EXPECT_EQ(outcome.rewrittenChunks, c.rewritten);
        EXPECT_EQ(run.Unit().Count(MessageKind::Finish), 1u);
        // Every written byte read back: 942 chunks' worth of reads at least.
        if (c.readBack == ReadBack::Equal) {
            EXPECT_GE(run.Unit().Count(MessageKind::ReadRequest), FULL_UPDATE_WRITES);
        }
    } else {
        EXPECT_FALSE(outcome.verified);
        EXPECT_EQ(run.Window().errors, std::vector<int>{c.error});
        EXPECT_EQ(outcome.errorText, c.error);
        EXPECT_NE(run.Window().status, "Version update completed.");
        // The unit is never told the update is finished.
        EXPECT_EQ(run.Unit().Count(MessageKind::Finish), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateVerify, ::testing::ValuesIn(VERIFIES), CaseName<VerifyCase>);

} // namespace
} // namespace dravo::test
