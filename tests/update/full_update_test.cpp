#include "tests/update/update_test_support.h"

#include <gtest/gtest.h>

namespace dravo::test {
namespace {

constexpr std::uint8_t BEFORE = 0x5A; // the unit's flash before the update: neither erased nor image

sim::UnitConfig PrefilledUnit()
{
    sim::UnitConfig config;
    config.fill = BEFORE;
    return config;
}

void ExpectImagesInFlash(const sim::CSimUnit& unit, bool withBoot)
{
    for (const ImagePlace& place : IMAGE_PLACES) {
        if (place.id == IDR_BIN_142 && !withBoot)
            continue;
        SCOPED_TRACE(place.id);
        const auto image = ImageBytes(place.id);
        ASSERT_FALSE(image.empty());
        const auto flash = unit.Flash().subspan(place.address, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

void ExpectCompleted(const UpdateRun& run, const std::vector<std::string>& steps = ExpectedSteps())
{
    const sim::WindowRecord& w = run.Window();
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.status, "Version update completed.");
    EXPECT_EQ(w.idleCount, 1u);
    EXPECT_FALSE(w.executeEnabled);
    ASSERT_GE(w.events.size(), 2u);
    EXPECT_EQ(w.events[w.events.size() - 2], "idle");
    EXPECT_EQ(w.events.back(), "execute off");
    EXPECT_EQ(w.steps, steps);
    // The read-back, after the last write step, leaves the bar at its end.
    // (A region written again after it reads back its own reads last.)
    EXPECT_EQ(w.rangeLow, 0);
    if (steps.size() == ExpectedSteps().size()) {
        EXPECT_EQ(w.rangeHigh, static_cast<std::int32_t>(ReadBackReads()));
    }
    EXPECT_GT(w.rangeHigh, 0);
    EXPECT_EQ(w.position, w.rangeHigh);
}

TEST(FullUpdate, WritesEveryImageWhereItBelongs)
{
    UpdateRun run(PrefilledUnit());
    run.Run();
    ExpectCompleted(run);
    EXPECT_FALSE(run.State().m_busy.load());

    EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES);
    // The last step's checkpoint, a read too, runs into the read-back's reads.
    std::string plan = PlanSummary();
    plan.replace(plan.rfind("ReadRequest"), std::string::npos,
                 "ReadRequest*" + std::to_string(ReadBackReads() + 1) + " Finish");
    EXPECT_EQ(Summary(run.Unit()), plan);
    ExpectImagesInFlash(run.unit, true);
    const auto flash = run.unit.Flash();
    // Between the end of image 129 and image 139: erased, never written.
    const std::uint32_t end129 = 0x023000 + static_cast<std::uint32_t>(ImageBytes(IDR_BIN_129).size());
    EXPECT_EQ(end129, 0x093D98u);
    EXPECT_TRUE(AllBytes(flash.subspan(end129, 0x0A4000 - end129), 0xFF));
    // Behind the main region (image 136 ends at 0x3BA000) and before image 133 the plan touches nothing.
    EXPECT_EQ(0x0A5000 + ImageBytes(IDR_BIN_136).size(), 0x3BA000u);
    EXPECT_TRUE(AllBytes(flash.subspan(0x3BA000, 0x3FC000 - 0x3BA000), BEFORE));

    const std::vector<sim::EraseRecord>& erases = run.Unit().erases;
    ASSERT_EQ(erases.size(), 4u);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {
        {0x0A4000, 0x1000}, {0x3FC000, 0x4000}, {0x000000, 0x23000}, {0x023000, 0x397000}};
    for (std::size_t i = 0; i < erases.size(); ++i) {
        EXPECT_EQ(erases[i].address, expected[i].first);
        EXPECT_EQ(erases[i].size, expected[i].second);
        EXPECT_EQ(erases[i].status, 0);
    }
    EXPECT_EQ(run.Unit().wrongModel, 0u);
}

TEST(FullUpdate, LastChunkOfImage129CarriesTheRest)
{
    UpdateRun run;
    run.Run();
    const auto& writes = run.Unit().writes;
    ASSERT_EQ(writes.size(), FULL_UPDATE_WRITES);
    // Writes 39.. are image 129: 112 whole chunks, then 3,480 bytes.
    for (std::uint32_t k = 0; k < 113; ++k) {
        const sim::WriteRecord& w = writes[39 + k];
        EXPECT_EQ(w.address, 0x023000 + 4096 * k);
        EXPECT_EQ(w.length, k < 112 ? 4096u : 3480u);
    }
    // Image 139 goes last, in one chunk, although its block was erased first.
    EXPECT_EQ(writes.back().address, 0x0A4000u);
    EXPECT_EQ(writes.back().length, 4096u);
}

TEST(FullUpdate, StatusLineFollowsTheUpdate)
{
    UpdateRun run;
    run.Run();
    const auto& statuses = run.Window().statuses;
    ASSERT_GE(statuses.size(), 4u);
    // The mode query's wait, then cleared, then the first erase.
    EXPECT_EQ(statuses[0], "Erasing Flash memory.");
    EXPECT_EQ(statuses[1], "");
    EXPECT_EQ(statuses[2], "Erasing Flash memory.");
    // Image 133: bytes acknowledged before each chunk, two spaces after "transmit".
    const std::vector<std::string> image133(statuses.begin() + 4, statuses.begin() + 8);
    EXPECT_EQ(image133, (std::vector<std::string>{"Data transmit  0 / 16384 ", "Data transmit  4096 / 16384 ",
                                                  "Data transmit  8192 / 16384 ", "Data transmit  12288 / 16384 "}));
    // The read-back comes last, before the finish.
    EXPECT_EQ(statuses[statuses.size() - 2], "Verifying Flash memory.");
    EXPECT_EQ(statuses.back(), "Version update completed.");
}

// Steps 4 and 5 are skipped only when the unit's stamp equals the image's in
// all four bytes. The stamp alone does not prove the region: the read-back
// reads it too, and erases and writes it when it differs.
TEST(FullUpdate, BootRegionSkippedOnlyWhenTheStampMatches)
{
    struct Case {
        const char* name;
        int changedByte;      // -1: the unit holds the image's stamp exactly
        bool wholeBootRegion; // the unit holds all of image 142, not only its stamp
        std::uint32_t writes;
        std::uint32_t erases;
        bool rewrittenAfterReadBack;
    };
    constexpr std::uint32_t BOOT_CHUNKS = FULL_UPDATE_WRITES - WRITES_WITHOUT_BOOT;
    const Case cases[] = {
        {"equal, the region as the image", -1, true, WRITES_WITHOUT_BOOT, 3, false},
        {"equal stamp, the region different", -1, false, WRITES_WITHOUT_BOOT + BOOT_CHUNKS, 4, true},
        {"last byte differs", 3, false, FULL_UPDATE_WRITES, 4, false},
        {"first byte differs", 0, true, FULL_UPDATE_WRITES, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRun run(PrefilledUnit());
        if (c.wholeBootRegion) {
            ASSERT_TRUE(run.unit.Program(0, ImageBytes(IDR_BIN_142)));
        }
        Bytes stamp(Stamp().begin(), Stamp().end());
        if (c.changedByte >= 0)
            stamp[static_cast<std::size_t>(c.changedByte)] ^= 0x01;
        ASSERT_TRUE(run.unit.Program(0x22FFC, stamp));
        run.host.PrepareExecute();
        const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);
        // A boot region put right after the read-back shows its two steps again.
        std::vector<std::string> steps = ExpectedSteps();
        if (c.rewrittenAfterReadBack)
            steps.insert(steps.end(), {"4/9", "5/9", "9/9"});
        ExpectCompleted(run, steps);
        EXPECT_EQ(outcome.readBack, ReadBack::Equal);
        EXPECT_EQ(outcome.bootRewrittenAfterReadBack, c.rewrittenAfterReadBack);
        EXPECT_EQ(run.Unit().Count(MessageKind::Write), c.writes);
        EXPECT_EQ(run.Unit().erases.size(), c.erases);
        // Whatever was there before, the boot region ends as image 142.
        ExpectImagesInFlash(run.unit, true);
        if (c.erases == 3) {
            EXPECT_TRUE(std::none_of(run.Unit().writes.begin(), run.Unit().writes.end(),
                                     [](const sim::WriteRecord& w) { return w.address < 0x23000; }));
        }
    }
}

TEST(FullUpdate, AcceptsTheSecondModelAndSpeaksItsModelByte)
{
    sim::UnitConfig config;
    config.model = 0x62;
    UpdateRun run(config);
    run.Run();
    ExpectCompleted(run);
    // The unit ignores any message for another family code, so every one carried 0x62.
    EXPECT_EQ(run.Unit().wrongModel, 0u);
    EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES);
    EXPECT_EQ(run.State().m_model.load(), 0x62);
    EXPECT_EQ(run.State().m_acceptedModel.load(), 0x62);
}

TEST(FullUpdate, TakesTheDoneReplyForAWrite)
{
    sim::UnitConfig config;
    config.doneReplyForWrite = true;
    UpdateRun run(config);
    run.Run();
    ExpectCompleted(run);
    ExpectImagesInFlash(run.unit, true);
}

TEST(FullUpdate, CompletesOnASlowLine)
{
    sim::UnitConfig config;
    config.timing.bytesPerSecond = 3125; // a MIDI cable: a whole chunk takes 1.5 s to send
    config.timing.replyDelayMs = 2;
    config.timing.writeMsPerChunk = 40;
    config.timing.eraseMsPer4K = 30; // the main region: 919 sectors, 27.6 s
    UpdateRun run(config);
    run.Run();
    ExpectCompleted(run);
    EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES);
    ExpectImagesInFlash(run.unit, true);
    // 942 chunks of 1.5 s each: the update took over 23 minutes of virtual time.
    EXPECT_GT(run.host.Now(), 942u * 1500u);
}

// The read-back keeps two reads on their way at a time: on the 50 ms tick
// both answers come in one tick, so it takes about a tick for two reads.
TEST(FullUpdate, TheReadBackKeepsTwoReadsOnTheirWay)
{
    UpdateRun run;
    run.Run();
    ExpectCompleted(run);
    const auto& seq = run.Unit().sequence;
    const auto& at = run.Unit().arrivalMs;
    const auto lastWrite = std::find(seq.rbegin(), seq.rend(), MessageKind::Write);
    ASSERT_NE(lastWrite, seq.rend());
    // The last write step's checkpoint, then the read-back, then the finish.
    const std::size_t first = static_cast<std::size_t>(seq.rend() - lastWrite) + 1;
    ASSERT_EQ(seq.back(), MessageKind::Finish);
    const std::size_t reads = seq.size() - 1 - first;
    EXPECT_EQ(reads, ReadBackReads());
    const std::uint64_t took = at.back() - at[first];
    EXPECT_LT(took, reads * 50 * 6 / 10) << took << " ms for " << reads << " reads";
    EXPECT_GT(took, reads * 50 * 4 / 10) << took << " ms for " << reads << " reads";
}

TEST(FullUpdate, PausesWhereTheProtocolSaysSo)
{
    UpdateRun run;
    run.Run();
    const auto& seq = run.Unit().sequence;
    const auto& at = run.Unit().arrivalMs;
    ASSERT_GE(seq.size(), 3u);
    ASSERT_EQ(seq[1], MessageKind::ModeQuery);
    ASSERT_EQ(seq[2], MessageKind::ReadRequest);
    // The answer to the mode query is handled on the next tick; then 500 ms pass.
    EXPECT_EQ(at[2] - at[1], 50u + 500u);
}

TEST(FullUpdate, AnswersTheUnitsOwnRequestsWithoutBeingDisturbed)
{
    sim::UnitConfig config;
    const Bytes garbage{0x12, 0x34};
    // From before the identification on, at points spread over the whole update.
    for (const std::uint32_t after : {1u, 3u, 20u, 600u, 945u}) {
        config.injections.push_back({after, sim::IdentityRequestMessage()});
        for (const std::uint8_t command :
             {std::uint8_t{0x01}, std::uint8_t{0x04}, std::uint8_t{0x05}, std::uint8_t{0x03}})
            config.injections.push_back({after, sim::UnitCommandMessage(0x64, command)});
        config.injections.push_back({after, garbage});
    }
    UpdateRun run(config);
    run.Run();
    ExpectCompleted(run);
    EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES);
    ExpectImagesInFlash(run.unit, true);
    // Commands 01, 04 and 05 acknowledged with 00, 03 not at all; the Identity
    // Reply names no model before one is accepted and the accepted one after.
    EXPECT_EQ(run.Unit().acks, Bytes(15, 0x00));
    EXPECT_EQ(run.Unit().identityReplies, (Bytes{0x00, 0x64, 0x64, 0x64, 0x64}));
}

} // namespace
} // namespace dravo::test
