// Every way an update can fail: the right error box, once, the window back to
// idle, and exactly as many messages as the retry rules allow.
#include "tests/update/update_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

namespace dravo::test {
namespace {

using Counts = std::map<MessageKind, std::uint32_t>;

sim::Fault Hit(MessageKind kind, std::uint32_t first, std::uint32_t count, FaultAction action,
               std::uint8_t status = sim::STATUS_INJECTED)
{
    return {kind, first, count, action, status, 0, {}};
}

struct FailureCase {
    const char* name;
    std::function<void(sim::UnitConfig&)> unit;
    std::function<void(sim::CSimHost&)> host;
    int error;               // the one error box expected
    Counts sent;             // messages of these kinds the unit received
    std::uint64_t elapsedMs; // virtual time the update took; 0: not checked
};

const FailureCase FAILURES[] = {
    // Identification and mode check.
    {"identity request not sent",
     nullptr,
     [](sim::CSimHost& h) { h.FailSends(true); },
     IDS_CANT_OPEN_MIDI_OUT,
     {{MessageKind::IdentityRequest, 0}, {MessageKind::ModeQuery, 0}},
     0},
    {"no identity reply",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::IdentityRequest, 1, 0, FaultAction::Drop)); },
     // Asked again every 5 s within the 30 s.
     nullptr,
     IDS_TIMEOUT_ERROR1,
     {{MessageKind::IdentityRequest, 6}, {MessageKind::ModeQuery, 0}},
     30000},
    // A status reply is no answer to an Identity Request.
    {"identity request answered with a status reply",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::IdentityRequest, 1, 0, FaultAction::Refuse, 5)); },
     nullptr,
     IDS_TIMEOUT_ERROR1,
     {{MessageKind::IdentityRequest, 6}, {MessageKind::ModeQuery, 0}},
     30000},
    {"model not accepted",
     [](sim::UnitConfig& c) { c.model = 0x63; },
     nullptr,
     IDS_ILLEGAL_DEVICE,
     {{MessageKind::IdentityRequest, 1}, {MessageKind::ModeQuery, 0}},
     0},
    {"no answer to the mode query",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ModeQuery, 1, 0, FaultAction::Drop)); },
     nullptr,
     // The unit answers the Identity Request that asks whether it is there, so the mode query goes out again,
     // twice, each time 100 ms after that answer.
     IDS_TIMEOUT_ERROR1,
     {{MessageKind::ModeQuery, 3}, {MessageKind::IdentityRequest, 3}, {MessageKind::ReadRequest, 0}},
     50 + 3 * 30000 + 2 * (50 + 100)},
    {"not in update mode",
     [](sim::UnitConfig& c) { c.updateMode = false; },
     nullptr,
     IDS_SET_UPDATE_MODE,
     {{MessageKind::ModeQuery, 1}, {MessageKind::ReadRequest, 0}},
     0},
    {"mode query refused",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ModeQuery, 1, 0, FaultAction::Refuse, 7)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::ModeQuery, 1}, {MessageKind::ReadRequest, 0}},
     0},

    // The read-back of the boot stamp: a failed update is never silent.
    {"no answer to the read-back",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ReadRequest, 1, 0, FaultAction::Drop)); },
     nullptr,
     IDS_TIMEOUT_ERROR3,
     {{MessageKind::ReadRequest, 3}, {MessageKind::IdentityRequest, 3}, {MessageKind::Erase, 0}},
     600 + 3 * 30000 + 2 * (50 + 100)},
    // A unit that refuses the read says so at once.
    {"read-back answered with a status reply",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ReadRequest, 1, 0, FaultAction::Refuse, 7)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::ReadRequest, 1}, {MessageKind::Erase, 0}},
     600 + 50},
    // Data damaged on the way is a loss, not a refusal: sent again twice.
    {"read-back checksum wrong",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ReadRequest, 1, 0, FaultAction::CorruptChecksum)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::ReadRequest, 3}, {MessageKind::Erase, 0}},
     0},

    // Erase: an unanswered one, whose range does not read back blank either,
    // goes out twice more while the unit answers checkpoints (reads of the
    // flash, after the stamp and the read that decides their form); each
    // time one read of the range shows it was not erased. A refused one goes
    // out at most 7 times.
    {"first erase never carried out nor answered",
     [](sim::UnitConfig& c) {
         c.fill = 0x5A;
         c.faults.push_back(Hit(MessageKind::Erase, 1, 0, FaultAction::Lose));
     },
     nullptr,
     IDS_TIMEOUT_ERROR3,
     {{MessageKind::Erase, 3},
      {MessageKind::ReadRequest, 2 + 2 + 2},
      {MessageKind::IdentityRequest, 1},
      {MessageKind::Write, 0}},
     700 + 3 * 30000 + 2 * (50 + 50 + 100)},
    {"main-region erase never carried out nor answered",
     [](sim::UnitConfig& c) {
         c.fill = 0x5A;
         c.faults.push_back(Hit(MessageKind::Erase, 4, 0, FaultAction::Lose));
     },
     nullptr,
     IDS_TIMEOUT_ERROR3,
     {{MessageKind::Erase, 6}, {MessageKind::Write, 39}, {MessageKind::Finish, 0}},
     0},
    {"erase refused 7 times",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Erase, 2, 7, FaultAction::Refuse)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Erase, 8}, {MessageKind::Write, 0}},
     0},
    {"erase refused with status 11, 7 times",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Erase, 1, 7, FaultAction::Refuse, 11)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Erase, 7}, {MessageKind::Write, 0}},
     0},

    // Write: one counter for time-outs and refusals, at most 32 sends of a chunk.
    {"chunk unanswered 32 times",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Write, 6, 32, FaultAction::Drop)); },
     nullptr,
     IDS_TIMEOUT_ERROR2,
     {{MessageKind::Write, 5 + 32}, {MessageKind::Finish, 0}},
     0},
    {"chunk refused 32 times",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Write, 6, 32, FaultAction::Refuse)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Write, 5 + 32}, {MessageKind::Finish, 0}},
     0},
    {"chunk refused 31 times, then unanswered",
     [](sim::UnitConfig& c) {
         c.faults.push_back(Hit(MessageKind::Write, 1, 31, FaultAction::Refuse));
         c.faults.push_back(Hit(MessageKind::Write, 32, 1, FaultAction::Drop));
     },
     nullptr,
     IDS_TIMEOUT_ERROR2,
     {{MessageKind::Write, 32}},
     0},
    {"chunk unanswered 16 times, then refused 16 times",
     [](sim::UnitConfig& c) {
         c.faults.push_back(Hit(MessageKind::Write, 100, 16, FaultAction::Drop));
         c.faults.push_back(Hit(MessageKind::Write, 116, 16, FaultAction::Refuse, 11));
     },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Write, 99 + 32}},
     0},
    {"last chunk of the last image unanswered",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Write, 942, 0, FaultAction::Drop)); },
     nullptr,
     IDS_TIMEOUT_ERROR2,
     {{MessageKind::Write, 941 + 32}, {MessageKind::Finish, 0}},
     0},
    // A write unanswered, then a checkpoint unanswered: the unit is gone, and
    // that is said within seconds, not after 32 time-outs.
    {"unit goes silent in the writes",
     [](sim::UnitConfig& c) { c.silentAfter = 300; },
     nullptr,
     IDS_DEVICE_LOST,
     {{MessageKind::Finish, 0}},
     0},

    // Finish: unanswered, or answered with an error code.
    {"no answer to the finish",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Finish, 1, 0, FaultAction::Drop)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Write, 942}, {MessageKind::Finish, 3}, {MessageKind::IdentityRequest, 1}},
     0},
    {"finish answered with an error code",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Finish, 1, 0, FaultAction::Refuse, 7)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Write, 942}, {MessageKind::Finish, 1}},
     0},
    {"finish answered with status 11",
     [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Finish, 1, 0, FaultAction::Refuse, 11)); },
     nullptr,
     IDS_TRANSFER_ERROR,
     {{MessageKind::Finish, 1}},
     0},
};

// Rows show as their names in test listings.
void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class UpdateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpdateFailure, ShowsOneErrorAndReturnsToIdle)
{
    const FailureCase& c = GetParam();
    sim::UnitConfig config;
    if (c.unit)
        c.unit(config);
    UpdateRun run(config);
    if (c.host)
        c.host(run.host);
    run.Run();

    const sim::WindowRecord& w = run.Window();
    EXPECT_EQ(w.errors, std::vector<int>{c.error});
    EXPECT_EQ(w.idleCount, 1u);
    ASSERT_GE(w.events.size(), 2u);
    EXPECT_EQ(w.events[w.events.size() - 2], "error " + std::to_string(c.error));
    EXPECT_EQ(w.events.back(), "idle");
    EXPECT_TRUE(w.executeEnabled);
    EXPECT_FALSE(run.State().m_busy.load());
    EXPECT_NE(w.status, "Version update completed.");
    for (const auto& [kind, count] : c.sent)
        EXPECT_EQ(run.Unit().Count(kind), count) << KindName(kind);
    if (c.elapsedMs != 0) {
        EXPECT_EQ(run.host.Now(), c.elapsedMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateFailure, ::testing::ValuesIn(FAILURES), CaseName<FailureCase>);

// Retries that end in success: the update completes with every image in place.
struct RecoveryCase {
    const char* name;
    std::vector<sim::Fault> faults;
    std::uint32_t erases;
    std::uint32_t writes;
};

const RecoveryCase RECOVERIES[] = {
    // Each erase done, its answer lost: the unit answers the checkpoint after
    // it, and its range reads back blank, so it is not sent again.
    {"every erase's answer lost", {Hit(MessageKind::Erase, 1, 0, FaultAction::Drop)}, 4, 942},
    {"erase refused 6 times", {Hit(MessageKind::Erase, 1, 6, FaultAction::Refuse)}, 4 + 6, 942},
    {"erase refused with status 11", {Hit(MessageKind::Erase, 3, 1, FaultAction::Refuse, 11)}, 4 + 1, 942},
    {"chunk refused 31 times", {Hit(MessageKind::Write, 40, 31, FaultAction::Refuse)}, 4, 942 + 31},
    {"chunk unanswered 31 times", {Hit(MessageKind::Write, 40, 31, FaultAction::Drop)}, 4, 942 + 31},
    {"chunk refused with status 11", {Hit(MessageKind::Write, 1, 1, FaultAction::Refuse, 11)}, 4, 942 + 1},
    // A good reply resets the counter: 31 failures on each of two chunks in a row.
    {"two chunks with 31 failures each",
     {Hit(MessageKind::Write, 10, 31, FaultAction::Refuse), Hit(MessageKind::Write, 42, 31, FaultAction::Drop)},
     4,
     942 + 62},
};

// Rows show as their names in test listings.
void PrintTo(const RecoveryCase& row, std::ostream* out)
{
    *out << row.name;
}

class UpdateRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(UpdateRecovery, CompletesAfterRetries)
{
    const RecoveryCase& c = GetParam();
    sim::UnitConfig config;
    config.faults = c.faults;
    UpdateRun run(config);
    run.Run();
    EXPECT_TRUE(run.Window().errors.empty());
    EXPECT_EQ(run.Window().status, "Version update completed.");
    EXPECT_EQ(run.Unit().Count(MessageKind::Erase), c.erases);
    EXPECT_EQ(run.Unit().Count(MessageKind::Write), c.writes);
    for (const ImagePlace& place : IMAGE_PLACES) {
        const auto image = ImageBytes(place.id);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), run.unit.Flash().begin() + place.address)) << place.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateRecovery, ::testing::ValuesIn(RECOVERIES), CaseName<RecoveryCase>);

// The outcome says why in update/'s own words, and which message, beside the
// text id of the box the front end showed for it.
TEST(UpdateFailureDetail, TheOutcomeNamesTheCauseAndItsMessage)
{
    struct Row {
        const char* name;
        std::function<void(sim::UnitConfig&)> unit;
        Failure failure;
        ExchangeStep step; // where it matters
        int error;
    };
    const Row rows[] = {
        {"not in update mode", [](sim::UnitConfig& c) { c.updateMode = false; }, Failure::NotInUpdateMode,
         ExchangeStep::ModeCheck, IDS_SET_UPDATE_MODE},
        {"mode query refused",
         [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::ModeQuery, 1, 0, FaultAction::Refuse, 7)); },
         Failure::Refused, ExchangeStep::ModeCheck, IDS_TRANSFER_ERROR},
        {"chunk unanswered 32 times",
         [](sim::UnitConfig& c) { c.faults.push_back(Hit(MessageKind::Write, 6, 32, FaultAction::Drop)); },
         Failure::NoAnswer, ExchangeStep::Write, IDS_TIMEOUT_ERROR2},
        {"model not accepted", [](sim::UnitConfig& c) { c.model = 0x63; }, Failure::WrongUnit, ExchangeStep::Identify,
         IDS_ILLEGAL_DEVICE},
        {"unit goes silent in the writes", [](sim::UnitConfig& c) { c.silentAfter = 300; }, Failure::Disconnected,
         ExchangeStep::Identify, IDS_DEVICE_LOST},
        {"bits that never program",
         [](sim::UnitConfig& c) {
             c.faults.push_back({MessageKind::Write, 900, 0, FaultAction::WeakBit, 0, 0, {}});
         },
         Failure::VerifyFailed, ExchangeStep::Identify, IDS_VERIFY_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::UnitConfig config;
        row.unit(config);
        UpdateRun run(config);
        run.host.PrepareExecute();
        const UpdateOutcome outcome = RunUpdateWithOutcome(run.host, run.host);
        EXPECT_EQ(outcome.result, UpdateResult::Failed);
        EXPECT_STREQ(FailureName(outcome.failure), FailureName(row.failure));
        if (row.failure == Failure::NoAnswer || row.failure == Failure::Refused ||
            row.failure == Failure::NotInUpdateMode) {
            EXPECT_EQ(outcome.failedStep, row.step);
        }
        EXPECT_EQ(outcome.errorText, row.error);
        EXPECT_EQ(run.Window().errors, std::vector<int>{row.error});
    }
}

// Only 0x64 and 0x62 are accepted; a refused model byte stays in m_model.
TEST(UpdateFailureDetail, RefusesEveryOtherModel)
{
    for (const int refused : {0x63, 0x65, 0x61, 0x00, 0x7F}) {
        SCOPED_TRACE(refused);
        const auto model = static_cast<std::uint8_t>(refused);
        sim::UnitConfig config;
        config.model = model;
        UpdateRun run(config);
        run.Run();
        EXPECT_EQ(run.Window().errors, std::vector<int>{IDS_ILLEGAL_DEVICE});
        EXPECT_EQ(run.State().m_model.load(), model);
        EXPECT_EQ(run.State().m_acceptedModel.load(), 0x00);
        EXPECT_EQ(run.Unit().Count(MessageKind::ModeQuery), 0u);
    }
}

TEST(UpdateFailureDetail, StatusLineIsClearedAfterTheModeQuery)
{
    sim::UnitConfig config;
    config.updateMode = false;
    UpdateRun run(config);
    run.Run();
    EXPECT_EQ(run.Window().statuses, (std::vector<std::string>{"Erasing Flash memory.", ""}));
    EXPECT_EQ(run.Window().steps, std::vector<std::string>{"0/9"});
}

// A resent chunk is the same chunk: same address, same length, after 100 ms.
TEST(UpdateFailureDetail, ResendsTheSameChunkAfterThePause)
{
    sim::UnitConfig config;
    config.faults.push_back(Hit(MessageKind::Write, 41, 1, FaultAction::Refuse, 11));
    config.faults.push_back(Hit(MessageKind::Write, 42, 1, FaultAction::Drop));
    UpdateRun run(config);
    run.Run();
    ASSERT_EQ(run.Window().errors.size(), 0u);

    // The three sends of chunk 40 (0-based), seen in the unit's arrival times.
    std::vector<std::uint64_t> writeTimes;
    const auto& seq = run.Unit().sequence;
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (seq[i] == MessageKind::Write)
            writeTimes.push_back(run.Unit().arrivalMs[i]);
    // Refused: handled on the next tick (50 ms), then 100 ms. Unanswered: 1 s,
    // a checkpoint answered on the next tick (the answer was lost, not late), then 100 ms.
    EXPECT_EQ(writeTimes[41] - writeTimes[40], 50u + 100u);
    EXPECT_EQ(writeTimes[42] - writeTimes[41], 1000u + 50u + 100u);
    // The refused one is not in the unit's write log; the dropped one was stored.
    const auto& writes = run.Unit().writes;
    EXPECT_EQ(writes[40].address, writes[41].address);
    EXPECT_EQ(writes[40].length, writes[41].length);
    EXPECT_EQ(writes[39].address + 4096, writes[40].address);
}

// Seven sends of a refused erase, each 100 ms after the refusal was seen.
TEST(UpdateFailureDetail, ErasePausesBetweenRetries)
{
    sim::UnitConfig config;
    config.faults.push_back(Hit(MessageKind::Erase, 1, 7, FaultAction::Refuse));
    UpdateRun run(config);
    run.Run();
    EXPECT_EQ(run.Window().errors, std::vector<int>{IDS_TRANSFER_ERROR});
    std::vector<std::uint64_t> eraseTimes;
    const auto& seq = run.Unit().sequence;
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (seq[i] == MessageKind::Erase)
            eraseTimes.push_back(run.Unit().arrivalMs[i]);
    ASSERT_EQ(eraseTimes.size(), 7u);
    for (std::size_t i = 1; i < eraseTimes.size(); ++i)
        EXPECT_EQ(eraseTimes[i] - eraseTimes[i - 1], 150u);
    // The last refusal is seen 50 ms after the last send; the box follows at once.
    EXPECT_EQ(run.host.Now(), eraseTimes.back() + 50);
    EXPECT_EQ(run.Window().position, 1);
    EXPECT_EQ(run.Window().rangeHigh, 10);
}

} // namespace
} // namespace dravo::test
