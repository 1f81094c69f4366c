// A build with the stand-in images writes them to the simulated unit only: a
// unit that answers as a real one is refused after its Identity Reply, before
// anything is erased, unless the expert's override is on; a build with the
// maker's images updates it.
#include "tests/update/update_test_support.h"

#include "update/stand_in_guard.h"

#include <gtest/gtest.h>

namespace dravo::test {
namespace {

constexpr std::uint8_t BEFORE = 0x5A; // the unit's firmware before any update

constexpr StandInRule STAND_IN{true, false};
constexpr StandInRule STAND_IN_OVERRIDDEN{true, true};
constexpr StandInRule MAKERS_IMAGES{false, false};

sim::UnitConfig Unit(const SoftwareRevision& revision)
{
    sim::UnitConfig config;
    config.fill = BEFORE;
    config.revision = revision;
    return config;
}

ResourceAccess WithRule(const StandInRule& rule)
{
    ResourceAccess resources;
    resources.standIn = rule;
    return resources;
}

void ExpectImagesInFlash(const sim::CSimUnit& unit)
{
    for (const ImagePlace& place : IMAGE_PLACES) {
        SCOPED_TRACE(place.id);
        const auto image = ImageBytes(place.id);
        ASSERT_FALSE(image.empty());
        const auto flash = unit.Flash().subspan(place.address, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

TEST(StandInRule, OnlyAStandInBuildWithoutOverrideRefusesAndOnlyUnitsWithoutTheMark)
{
    struct Case {
        const char* name;
        StandInRule rule;
        SoftwareRevision revision;
        bool may;
    };
    const Case cases[] = {
        {"stand-in, simulated unit", STAND_IN, SIMULATED_UNIT_REVISION, true},
        {"stand-in, real unit", STAND_IN, REAL_UNIT_REVISION, false},
        {"stand-in, no revision bytes", STAND_IN, SoftwareRevision{}, false},
        {"stand-in, mark off by one byte", STAND_IN, SoftwareRevision{0x7F, 0x53, 0x49, 0x4E}, false},
        {"stand-in, mark in another order", STAND_IN, SoftwareRevision{0x53, 0x49, 0x4D, 0x7F}, false},
        {"stand-in overridden, real unit", STAND_IN_OVERRIDDEN, REAL_UNIT_REVISION, true},
        {"maker's images, real unit", MAKERS_IMAGES, REAL_UNIT_REVISION, true},
        {"maker's images, simulated unit", MAKERS_IMAGES, SIMULATED_UNIT_REVISION, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayUpdateUnit(c.rule, c.revision), c.may);
    }
}

// The rule an update goes by by default is this build's, with the override off.
TEST(StandInRule, TheProgramsRuleIsTheBuildsImagesWithoutOverride)
{
    const ResourceAccess resources;
    EXPECT_EQ(resources.standIn.standInImages, BuildHasStandInImages());
    EXPECT_FALSE(resources.standIn.anyUnit);
}

TEST(StandInGuard, ARealUnitsFlashIsUntouchedByAStandInBuild)
{
    UpdateRun run(Unit(REAL_UNIT_REVISION));
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host, WithRule(STAND_IN));

    EXPECT_EQ(outcome.result, UpdateResult::Failed);
    EXPECT_EQ(outcome.errorText, IDS_STAND_IN_IMAGES);
    EXPECT_EQ(outcome.phase, UpdatePhase::Identify);
    EXPECT_FALSE(outcome.flashChanged);
    // The Identity Request was the one message: no mode query, read, erase or write.
    EXPECT_EQ(Summary(run.Unit()), "IdentityRequest");
    EXPECT_TRUE(run.Unit().erases.empty());
    EXPECT_TRUE(run.Unit().writes.empty());
    EXPECT_TRUE(AllBytes(run.unit.Flash(), BEFORE));
    EXPECT_EQ(run.Window().errors, std::vector<int>{IDS_STAND_IN_IMAGES});
    EXPECT_EQ(run.Window().idleCount, 1u);
    EXPECT_FALSE(run.State().m_busy.load());
    // The handler does not take the refused unit for an accepted one.
    EXPECT_EQ(run.State().m_acceptedModel.load(), 0);
}

TEST(StandInGuard, EachRuleThatLetsTheUnitThroughWritesTheImages)
{
    struct Case {
        const char* name;
        StandInRule rule;
        SoftwareRevision revision;
    };
    const Case cases[] = {
        {"stand-in build, simulated unit", STAND_IN, SIMULATED_UNIT_REVISION},
        {"stand-in build overridden, real unit", STAND_IN_OVERRIDDEN, REAL_UNIT_REVISION},
        {"maker's images, real unit", MAKERS_IMAGES, REAL_UNIT_REVISION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRun run(Unit(c.revision));
        run.host.PrepareExecute();
        const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host, WithRule(c.rule));
        EXPECT_EQ(outcome.result, UpdateResult::Completed);
        EXPECT_TRUE(run.Window().errors.empty());
        EXPECT_EQ(run.Window().status, "Version update completed.");
        EXPECT_EQ(run.Unit().Count(MessageKind::Write), FULL_UPDATE_WRITES);
        ExpectImagesInFlash(run.unit);
    }
}

// The default rule of this (stand-in) build: the simulated unit as it comes
// is updated; the same unit answering as a real one is not.
TEST(StandInGuard, TheDefaultRuleUpdatesTheSimulatedUnitOnly)
{
    if (!BuildHasStandInImages())
        GTEST_SKIP() << "built with the maker's images";
    UpdateRun simulated;
    simulated.Run();
    EXPECT_EQ(simulated.Window().status, "Version update completed.");
    ExpectImagesInFlash(simulated.unit);

    UpdateRun real(Unit(REAL_UNIT_REVISION));
    real.Run();
    EXPECT_EQ(real.Window().errors, std::vector<int>{IDS_STAND_IN_IMAGES});
    EXPECT_TRUE(AllBytes(real.unit.Flash(), BEFORE));
}

} // namespace
} // namespace dravo::test
