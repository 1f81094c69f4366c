// The unit check asks and changes nothing: the simulated unit's record shows
// the Identity Request, the mode query and the stamp read and never an erase,
// a write or a finish, and the report says what the unit is.
#include "tests/update/update_test_support.h"

#include "update/unit_check.h"

#include <gtest/gtest.h>

namespace dravo::test {
namespace {

constexpr std::uint8_t BEFORE = 0x5A;

struct CheckRun {
    explicit CheckRun(sim::UnitConfig config, StandInRule rule = {true, false})
        : run(Prefilled(std::move(config)))
    {
        ResourceAccess resources;
        resources.standIn = rule;
        run.host.PrepareExecute();
        check = RunUnitCheck(run.host, run.host, resources);
    }
    static sim::UnitConfig Prefilled(sim::UnitConfig config)
    {
        config.fill = BEFORE;
        return config;
    }
    UpdateRun run;
    UnitCheck check;
};

// Nothing was erased, written or finished, no box was shown, and the window is idle again.
void ExpectNothingChanged(const CheckRun& c)
{
    EXPECT_TRUE(c.run.Unit().erases.empty());
    EXPECT_TRUE(c.run.Unit().writes.empty());
    EXPECT_EQ(c.run.Unit().Count(MessageKind::Finish), 0u);
    EXPECT_TRUE(AllBytes(c.run.unit.Flash(), BEFORE));
    EXPECT_TRUE(c.run.Window().errors.empty());
    EXPECT_EQ(c.run.Window().idleCount, 1u);
}

TEST(UnitCheck, ASimulatedUnitInUpdateModeWouldBeUpdatedWhole)
{
    CheckRun c({});
    ExpectNothingChanged(c);
    EXPECT_EQ(Summary(c.run.Unit()), "IdentityRequest ModeQuery ReadRequest");
    const UnitCheck& check = c.check;
    EXPECT_TRUE(check.answered);
    EXPECT_EQ(check.model, 0x64);
    EXPECT_TRUE(check.knownModel);
    EXPECT_TRUE(check.simulatedUnit);
    EXPECT_TRUE(check.modeKnown);
    EXPECT_TRUE(check.inUpdateMode);
    EXPECT_TRUE(check.stampRead);
    EXPECT_EQ(check.stamp, (std::array<std::uint8_t, 4>{BEFORE, BEFORE, BEFORE, BEFORE}));
    EXPECT_FALSE(check.bootSkipped);
    EXPECT_EQ(check.chunks, FULL_UPDATE_WRITES);
    EXPECT_TRUE(check.mayUpdate);
    EXPECT_TRUE(check.wouldStart);
    EXPECT_EQ(check.errorText, 0);
}

TEST(UnitCheck, AUnitHoldingTheImagesStampWouldKeepItsBootRegion)
{
    sim::UnitConfig config;
    config.fill = BEFORE;
    UpdateRun run(config);
    ASSERT_TRUE(run.unit.Program(0x22FFC, Stamp()));
    run.host.PrepareExecute();
    const UnitCheck check = RunUnitCheck(run.host, run.host);
    EXPECT_TRUE(check.stampRead);
    EXPECT_TRUE(std::equal(check.stamp.begin(), check.stamp.end(), Stamp().begin()));
    EXPECT_TRUE(check.bootSkipped);
    EXPECT_EQ(check.chunks, WRITES_WITHOUT_BOOT);
    EXPECT_TRUE(run.Unit().erases.empty());
    EXPECT_TRUE(run.Unit().writes.empty());
    EXPECT_TRUE(AllBytes(run.unit.Flash().first(0x22FFC), BEFORE));
}

TEST(UnitCheck, WhatKeepsAnUpdateFromStarting)
{
    struct Case {
        const char* name;
        void (*setUp)(sim::UnitConfig&);
        StandInRule rule;
        const char* summary;
        bool knownModel;
        bool inUpdateMode;
        bool stampRead;
        bool mayUpdate;
    };
    const Case cases[] = {
        {"not in update mode",
         [](sim::UnitConfig& u) { u.updateMode = false; },
         {true, false},
         "IdentityRequest ModeQuery",
         true,
         false,
         false,
         true},
        {"a real unit, stand-in images",
         [](sim::UnitConfig& u) { u.revision = REAL_UNIT_REVISION; },
         {true, false},
         "IdentityRequest ModeQuery ReadRequest",
         true,
         true,
         true,
         false},
        {"another family",
         [](sim::UnitConfig& u) { u.model = 0x63; },
         {true, false},
         "IdentityRequest",
         false,
         false,
         false,
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        sim::UnitConfig config;
        row.setUp(config);
        CheckRun c(config, row.rule);
        ExpectNothingChanged(c);
        EXPECT_EQ(Summary(c.run.Unit()), row.summary);
        EXPECT_TRUE(c.check.answered);
        EXPECT_EQ(c.check.knownModel, row.knownModel);
        EXPECT_EQ(c.check.inUpdateMode, row.inUpdateMode);
        EXPECT_EQ(c.check.stampRead, row.stampRead);
        EXPECT_EQ(c.check.mayUpdate, row.mayUpdate);
        EXPECT_FALSE(c.check.wouldStart);
        EXPECT_EQ(c.check.errorText, 0);
    }
}

// The same real unit in a build with the maker's images, or with the override: it would be updated.
TEST(UnitCheck, ARealUnitMayBeUpdatedByTheMakersImagesOrWithTheOverride)
{
    for (const StandInRule rule : {StandInRule{false, false}, StandInRule{true, true}}) {
        sim::UnitConfig config;
        config.revision = REAL_UNIT_REVISION;
        CheckRun c(config, rule);
        ExpectNothingChanged(c);
        EXPECT_FALSE(c.check.simulatedUnit);
        EXPECT_TRUE(c.check.mayUpdate);
        EXPECT_TRUE(c.check.wouldStart);
    }
}

// A unit that stops answering after the Identity Request: the check ends with
// the text the update's box would have shown, and shows no box itself.
TEST(UnitCheck, AUnitThatStopsAnsweringEndsTheCheckWithItsText)
{
    sim::UnitConfig config;
    config.silentAfter = 1;
    CheckRun c(config);
    ExpectNothingChanged(c);
    EXPECT_TRUE(c.check.answered);
    EXPECT_FALSE(c.check.modeKnown);
    EXPECT_EQ(c.check.errorText, IDS_TIMEOUT_ERROR1);
    EXPECT_FALSE(c.check.wouldStart);
}

TEST(UnitCheck, PlannedChunksFollowTheImages)
{
    const ResourceAccess resources;
    EXPECT_EQ(PlannedWriteChunks(resources, true), FULL_UPDATE_WRITES);
    EXPECT_EQ(PlannedWriteChunks(resources, false), WRITES_WITHOUT_BOOT);
}

} // namespace
} // namespace dravo::test
