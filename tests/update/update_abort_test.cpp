// Closing the window (status 255 and the signal raised) ends the worker at its
// next wait without an error box, without returning to idle and without
// sending anything more.
#include "tests/update/update_test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace dravo::test {
namespace {

struct AbortCase {
    const char* name;
    MessageKind kind; // the window closes right after this message went out
    std::uint32_t occurrence;
    std::vector<sim::Fault> faults;
};

const AbortCase ABORTS[] = {
    {"identity", MessageKind::IdentityRequest, 1, {}},
    {"mode query", MessageKind::ModeQuery, 1, {}},
    {"read-back", MessageKind::ReadRequest, 1, {}},
    {"first erase", MessageKind::Erase, 1, {}},
    {"main-region erase", MessageKind::Erase, 4, {}},
    {"first write", MessageKind::Write, 1, {}},
    {"a write deep in image 136", MessageKind::Write, 700, {}},
    {"finish", MessageKind::Finish, 1, {}},
    // At the wait of a resent message.
    {"resent erase", MessageKind::Erase, 2, {{MessageKind::Erase, 1, 1, FaultAction::Refuse, 7, 0, {}}}},
    {"resent write", MessageKind::Write, 3, {{MessageKind::Write, 2, 1, FaultAction::Drop, 0, 0, {}}}},
};

// Rows show as their names in test listings.
void PrintTo(const AbortCase& row, std::ostream* out)
{
    *out << row.name;
}

class UpdateAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(UpdateAbort, EndsSilently)
{
    const AbortCase& c = GetParam();
    sim::UnitConfig config;
    config.faults = c.faults;
    UpdateRun run(config);
    run.host.CloseWindowAfter(c.kind, c.occurrence);
    run.Run();

    const sim::WindowRecord& w = run.Window();
    EXPECT_TRUE(w.errors.empty());
    EXPECT_EQ(w.idleCount, 0u);
    EXPECT_NE(w.status, "Version update completed.");
    EXPECT_EQ(run.host.RefusedSends(), 0u);
    // Nothing reached the unit after the message that closed the window.
    EXPECT_EQ(run.unit.Record().sequence.back(), c.kind);
    EXPECT_EQ(run.unit.Record().Count(c.kind), c.occurrence);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateAbort, ::testing::ValuesIn(ABORTS), CaseName<AbortCase>);

// The window closes during the 100 ms pause after a refusal: the pause ends
// there, and the chunk is not sent again into the closed port.
TEST(UpdateAbortDetail, ClosedDuringARetryPause)
{
    sim::UnitConfig config;
    config.faults.push_back({MessageKind::Write, 1, 1, FaultAction::Refuse, 7, 0, {}});
    UpdateRun run(config);
    // Identity at 0, mode query at 50, the stamp read at 600, the read that decides the
    // checkpoints' form at 650, erases at 700 and 800 (each with its checkpoint a tick
    // later), first write at 900, its refusal seen at 950, the resend due at 1050: the
    // window closes at 1000.
    struct CloseAt final : ITimeSource {
        CloseAt(sim::CSimHost& h, std::uint64_t t)
            : host(h)
            , at(t)
        {
        }
        bool WaitForEvent(CAutoResetEvent& event, std::uint32_t ms) override
        {
            if (closed || host.Now() + ms < at)
                return host.WaitForEvent(event, ms);
            if (host.WaitForEvent(event, static_cast<std::uint32_t>(at - host.Now())))
                return true;
            host.CloseWindow();
            closed = true;
            closedAt = host.Now();
            return event.TryWait();
        }
        void Pause(std::uint32_t ms) override { host.Pause(ms); }
        std::uint64_t NowMs() override { return host.Now(); }
        sim::CSimHost& host;
        std::uint64_t at;
        bool closed = false;
        std::uint64_t closedAt = 0;
    } time(run.host, 1000);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, time);

    EXPECT_TRUE(time.closed);
    EXPECT_EQ(outcome.result, UpdateResult::Aborted);
    EXPECT_TRUE(run.Window().errors.empty());
    EXPECT_EQ(run.Window().idleCount, 0u);
    EXPECT_EQ(run.host.RefusedSends(), 0u);
    EXPECT_EQ(run.host.Now(), time.closedAt);
    EXPECT_EQ(run.unit.Record().Count(MessageKind::Write), 1u);
}

} // namespace
} // namespace dravo::test

namespace dravo::test {
namespace {

// The unit's port goes away (unplugged, its client gone) right after a
// message went out: the wait ends at once, not after the step's time-outs,
// with the box that says so, shown once, and nothing more is sent.
class UpdateLinkLost : public ::testing::TestWithParam<AbortCase> {};

TEST_P(UpdateLinkLost, FailsAtOnceWithItsOwnBox)
{
    const AbortCase& c = GetParam();
    sim::UnitConfig config;
    config.faults = c.faults;
    UpdateRun run(config);
    run.host.LoseLinkAfter(c.kind, c.occurrence);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host, {});

    const sim::WindowRecord& w = run.Window();
    EXPECT_EQ(outcome.result, UpdateResult::Failed);
    EXPECT_TRUE(outcome.linkLost);
    EXPECT_EQ(outcome.errorText, IDS_DEVICE_LOST);
    EXPECT_EQ(w.errors, std::vector<int>{IDS_DEVICE_LOST});
    EXPECT_EQ(w.idleCount, 1u);
    EXPECT_NE(w.status, "Version update completed.");
    EXPECT_EQ(run.unit.Record().sequence.back(), c.kind);
    EXPECT_EQ(run.unit.Record().Count(c.kind), c.occurrence);
    EXPECT_EQ(run.host.RefusedSends(), 0u);
    // Within one tick of the loss, not after the step's time-outs.
    EXPECT_LE(run.host.Now(), run.host.LostAt() + 50);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateLinkLost, ::testing::ValuesIn(ABORTS), CaseName<AbortCase>);

} // namespace
} // namespace dravo::test
