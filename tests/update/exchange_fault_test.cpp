// The faults of a link without sequence numbers, each as one row: what the
// unit does, how often each message goes out, and how the update ends. Each
// row failed while any raised signal counted as the answer to the message
// just sent: an update then called itself complete with a chunk missing.
#include "tests/update/update_test_support.h"

#include "protocol/reply_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

namespace dravo::test {
namespace {

using Counts = std::map<MessageKind, std::uint32_t>;

const Bytes READ_REPLY_WITHOUT_DATA{0xF0, 0x52, 0x00, 0x64, 0x60, 0x00, 0xF7};

sim::Fault Hit(MessageKind kind, std::uint32_t first, FaultAction action, std::uint32_t delayMs = 0,
               Bytes replacement = {})
{
    return {kind, first, 1, action, sim::STATUS_INJECTED, delayMs, std::move(replacement)};
}

struct FaultCase {
    const char* name;
    std::vector<sim::Fault> faults;
    std::uint32_t tickMs;
    Counts sent;               // messages of these kinds the unit received
    std::uint32_t writeMs = 0; // the unit's time per chunk
};

const FaultCase FAULTS[] = {
    // The unit refuses chunk 5 and answers with a read reply without data: no
    // answer to a write, so the chunk goes out again after its time-out, and
    // its stretch (here the image's first three chunks) is written again: a missing
    // answer may have been stood in for by a copy of another.
    {"write answered by a read reply without data",
     {Hit(MessageKind::Write, 5, FaultAction::Refuse, 0, READ_REPLY_WITHOUT_DATA)},
     50,
     {{MessageKind::Write, 943 + 3}, {MessageKind::IdentityRequest, 1}}},
    {"read reply without data, taken at once",
     {Hit(MessageKind::Write, 5, FaultAction::Refuse, 0, READ_REPLY_WITHOUT_DATA)},
     0,
     {{MessageKind::Write, 943}, {MessageKind::IdentityRequest, 1}}},
    // Chunk 5 is answered 1.2 s late, after its wait ran out; chunk 6 is
    // refused. The checkpoint after the time-out sees the late answer come
    // first: it is chunk 5's, which is not sent again; the refusal is chunk
    // 6's, which goes out again.
    // (60 ms a chunk, so the two answers come in different ticks.)
    {"late answer, then a refusal",
     {Hit(MessageKind::Write, 5, FaultAction::Stall, 1200), Hit(MessageKind::Write, 7, FaultAction::Refuse)},
     50,
     {{MessageKind::Write, 943}, {MessageKind::IdentityRequest, 1}},
     60},
    {"late answer, then a refusal, taken at once",
     {Hit(MessageKind::Write, 5, FaultAction::Stall, 1200), Hit(MessageKind::Write, 7, FaultAction::Refuse)},
     0,
     {{MessageKind::Write, 943}, {MessageKind::IdentityRequest, 1}},
     60},
    // An answer that arrives twice answers one message; the copy nobody was
    // owed proves nothing of what came since can be trusted. Chunk 6, whose
    // answer was lost, goes out again after its time-out; then the checkpoint
    // is not proven, and both chunks since the last one (the step's start)
    // go out again.
    {"duplicate answer, then a lost one",
     {Hit(MessageKind::Write, 5, FaultAction::Duplicate), Hit(MessageKind::Write, 6, FaultAction::Drop)},
     0,
     {{MessageKind::Write, 942 + 3}, {MessageKind::IdentityRequest, 1}}},
    {"duplicate answer to the mode query",
     {Hit(MessageKind::ModeQuery, 1, FaultAction::Duplicate)},
     50,
     {{MessageKind::Write, 942}, {MessageKind::ModeQuery, 1}, {MessageKind::IdentityRequest, 1}}},
    // A late answer to an erase whose wait ran out, before the checkpoint's:
    // the erase's own, so the erase is not sent again.
    {"erase answered after its time-out",
     {Hit(MessageKind::Erase, 2, FaultAction::Stall, 31000)},
     50,
     {{MessageKind::Erase, 4}, {MessageKind::Write, 942}, {MessageKind::IdentityRequest, 1}}},
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

class ExchangeFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ExchangeFault, CompletesWithEveryChunkInTheFlash)
{
    const FaultCase& c = GetParam();
    sim::UnitConfig config;
    config.fill = 0x5A;
    config.faults = c.faults;
    config.timing.writeMsPerChunk = c.writeMs;
    sim::HostOptions options;
    options.tickMs = c.tickMs;
    UpdateRun run(config, options);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);

    EXPECT_EQ(outcome.result, UpdateResult::Completed);
    EXPECT_TRUE(run.Window().errors.empty());
    for (const ImagePlace& place : IMAGE_PLACES) {
        SCOPED_TRACE(place.id);
        const auto image = ImageBytes(place.id);
        const auto flash = run.unit.Flash().subspan(place.address, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
    for (const auto& [kind, count] : c.sent)
        EXPECT_EQ(run.Unit().Count(kind), count) << KindName(kind);
}

INSTANTIATE_TEST_SUITE_P(Table, ExchangeFault, ::testing::ValuesIn(FAULTS), CaseName<FaultCase>);

// The window closes while a tick hands over an answer that was already
// queued: the answer cannot undo the close, and the worker ends at once
// instead of sending on into closed ports until its time-outs end.
TEST(ExchangeClose, AnAnswerHandledAfterTheCloseDoesNotUndoIt)
{
    UpdateRun run;
    struct CloseThenAnswer final : ITimeSource {
        explicit CloseThenAnswer(sim::CSimHost& h)
            : host(h)
        {
        }
        bool WaitForEvent(CAutoResetEvent& event, std::uint32_t ms) override
        {
            if (done || host.Sent(MessageKind::Write) < 3)
                return host.WaitForEvent(event, ms);
            host.CloseWindow();
            // A tick that ran just behind the close, with the unit's answer in the queue.
            const Bytes accepted{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
            HandleReply(host, accepted, {});
            done = true;
            closedAt = host.Now();
            return event.TryWait();
        }
        void Pause(std::uint32_t ms) override { host.Pause(ms); }
        std::uint64_t NowMs() override { return host.Now(); }
        sim::CSimHost& host;
        bool done = false;
        std::uint64_t closedAt = 0;
    } time(run.host);
    run.host.PrepareExecute();
    const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, time);

    EXPECT_TRUE(time.done);
    EXPECT_EQ(outcome.result, UpdateResult::Aborted);
    EXPECT_EQ(run.host.Now(), time.closedAt);
    EXPECT_EQ(run.host.RefusedSends(), 0u);
    EXPECT_EQ(run.host.Sent(MessageKind::Write), 3u);
    EXPECT_TRUE(run.Window().errors.empty());
    EXPECT_EQ(run.Window().idleCount, 0u);
}

} // namespace
} // namespace dravo::test
