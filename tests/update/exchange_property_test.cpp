// Thousands of updates in virtual time against a unit that mixes every fault
// a real link shows: late answers, answers twice, answers lost, refusals, read
// replies without data and requests of its own. Whatever happens, an update
// that calls itself complete has put every image into the flash, no update
// hangs, and a close at any moment ends the worker within one tick.
#include "tests/update/update_test_support.h"

#include "protocol/reply_handler.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace dravo::test {
namespace {

constexpr std::uint8_t BEFORE = 0x5A; // neither erased nor any image's bytes
// Images 129 and 136 cut short, so one update is some fifty messages.
constexpr std::uint32_t SHORT_IMAGE = 3 * 4096 + 123;
constexpr std::uint32_t SHORT_WRITES = 4 + 35 + 4 + 4 + 1;
constexpr std::uint64_t TICK_MS = 50;

FirmwareImage ShortImage(int id)
{
    FirmwareImage image = FindFirmwareImage(id);
    if ((id == IDR_BIN_129 || id == IDR_BIN_136) && image.size > SHORT_IMAGE)
        image.size = SHORT_IMAGE;
    return image;
}

ResourceAccess ShortImages()
{
    ResourceAccess access;
    access.findImage = ShortImage;
    return access;
}

// Every image in its place, and the erased ranges between them erased.
::testing::AssertionResult FlashHoldsTheImages(const sim::CSimUnit& unit)
{
    const auto flash = unit.Flash();
    for (const ImagePlace& place : IMAGE_PLACES) {
        const FirmwareImage image = ShortImage(place.id);
        if (!std::equal(image.data, image.data + image.size, flash.begin() + place.address))
            return ::testing::AssertionFailure() << "image " << place.id << " is not in the flash";
    }
    const std::uint32_t end129 = 0x023000 + SHORT_IMAGE;
    const std::uint32_t end136 = 0x0A5000 + SHORT_IMAGE;
    if (!AllBytes(flash.subspan(end129, 0x0A4000 - end129), 0xFF) ||
        !AllBytes(flash.subspan(end136, 0x3BA000 - end136), 0xFF))
        return ::testing::AssertionFailure() << "an erased range holds data";
    return ::testing::AssertionSuccess();
}

struct FaultMix {
    sim::UnitConfig unit;
    std::uint32_t tickMs = TICK_MS;
    std::uint32_t lossOneIn = 0;
    // Also run without the read-back, where the flash is not judged: copies
    // and losses together, or faults of the flash, that only the bytes show.
    bool unverifiedToo = false;
    std::string description;
};

// Every fault the link can show that the updater must survive; answers stay
// in order, as a unit that handles one message at a time sends them.
FaultMix RandomFaults(std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&random](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    FaultMix mix;
    mix.unit.fill = BEFORE;
    mix.unit.timing.bytesPerSecond = pick(0, 1) == 0 ? 0 : 31250;
    mix.unit.timing.writeMsPerChunk = pick(0, 4);
    // Now and then the big erase (919 sectors) takes longer than its 30 s wait.
    mix.unit.timing.eraseMsPer4K = pick(0, 7) == 0 ? 35 : pick(0, 1);
    mix.tickMs = pick(0, 1) == 0 ? 0 : TICK_MS;
    // A USB side that answers Identity Requests ahead of the flash work queued.
    mix.unit.identityAhead = pick(0, 3) == 0;
    // Units that serve only the stamp read, refusing or ignoring any other.
    const std::uint32_t reads = pick(0, 7);
    mix.unit.reads = reads == 0   ? sim::ReadPolicy::StampOnlyRefuse
                     : reads == 1 ? sim::ReadPolicy::StampOnlyIgnore
                                  : sim::ReadPolicy::All;
    // A link that loses one message in 20, either way.
    mix.lossOneIn = pick(0, 5) == 0 ? 20 : 0;
    std::ostringstream text;
    text << "seed " << seed << (mix.tickMs == 0 ? " fast" : " paced") << " line " << mix.unit.timing.bytesPerSecond
         << " erase/4K " << mix.unit.timing.eraseMsPer4K << (mix.unit.identityAhead ? " identity-ahead" : "")
         << " reads " << reads << " loss 1/" << mix.lossOneIn << ":";

    struct KindRange {
        MessageKind kind;
        std::uint32_t last; // messages of that kind an update sends, about
    };
    constexpr KindRange KINDS[] = {
        {MessageKind::Write, SHORT_WRITES + 8},
        {MessageKind::Write, SHORT_WRITES + 8},
        {MessageKind::Write, SHORT_WRITES + 8},
        {MessageKind::Erase, 5},
        {MessageKind::ModeQuery, 2},
        {MessageKind::ReadRequest, 2},
        {MessageKind::Finish, 2},
        {MessageKind::IdentityRequest, 4},
    };
    const std::uint32_t faults = pick(0, 6);
    for (std::uint32_t i = 0; i < faults; ++i) {
        const KindRange& range = KINDS[pick(0, std::size(KINDS) - 1)];
        sim::Fault fault;
        fault.kind = range.kind;
        fault.first = pick(1, range.last);
        fault.count = pick(1, 3);
        switch (pick(0, 8)) {
        case 0:
            fault.action = FaultAction::Drop;
            break;
        case 6:
            // A copy one to several link cycles after the answer, when the next
            // message has gone out; or a late copy, seconds later.
            fault.action = FaultAction::Duplicate;
            fault.delayMs = pick(0, 1) == 0 ? pick(1, 5) : pick(100, 3000);
            break;
        case 7:
            fault.action = FaultAction::Lose;
            break;
        case 8:
            fault.action = FaultAction::Delay;
            fault.delayMs = pick(1, 5);
            break;
        case 1:
            fault.action = FaultAction::Refuse;
            fault.status = pick(0, 1) == 0 ? sim::STATUS_INJECTED : sim::STATUS_NOT_IN_UPDATE_MODE;
            break;
        case 2:
            fault.action = FaultAction::Duplicate;
            break;
        case 3:
            // Around the write's 1 s time-out.
            fault.action = FaultAction::Stall;
            fault.delayMs = pick(700, 1600);
            break;
        case 4:
            // A read reply without data, instead of the answer; the message is not handled.
            fault.action = FaultAction::Refuse;
            fault.replacement = {0xF0, 0x52, 0x00, 0x64, 0x60, 0x00, 0xF7};
            break;
        default:
            fault.action = FaultAction::Replace;
            fault.replacement = {0xF0, 0x52, 0x00, 0x64, 0x60, 0x00, 0xF7};
            break;
        }
        text << " " << KindName(fault.kind) << "#" << fault.first << "x" << fault.count << "/"
             << static_cast<int>(fault.action);
        mix.unit.faults.push_back(std::move(fault));
    }
    // A unit whose reads beyond the stamp fail (or whose read that decides the
    // checkpoints' form is refused) gets Identity Requests as checkpoints,
    // which prove no data: an answer that stands in for the one of a chunk lost
    // on the way (a copy, or one a step behind) cannot be told from it there,
    // the documented limit of that form. Such a unit's mix loses no message
    // and sends no copies.
    const bool identityForm = mix.unit.reads != sim::ReadPolicy::All ||
                              std::any_of(mix.unit.faults.begin(), mix.unit.faults.end(), [](const sim::Fault& f) {
                                  return f.kind == MessageKind::ReadRequest && (f.count == 0 || f.first + f.count > 2);
                              });
    if (identityForm) {
        for (sim::Fault& f : mix.unit.faults)
            if (f.action == FaultAction::Lose || f.action == FaultAction::Duplicate)
                f.action = FaultAction::Drop;
        mix.lossOneIn = 0;
        text << " (identity form: no losses, no copies)";
    }
    // A copy that comes while a write lost on the way waits for its answer
    // is taken for it; when nothing else in that stretch went missing, only
    // that very chunk's data shows it, the documented limit of the read form.
    // With copies and losses in one mix the update reads every written
    // region back, as --verify does, and must then prove every byte.
    const auto has = [&mix](auto&& what) { return std::any_of(mix.unit.faults.begin(), mix.unit.faults.end(), what); };
    const bool copies = has([](const sim::Fault& f) { return f.action == FaultAction::Duplicate; });
    const bool losses = mix.lossOneIn != 0 || has([](const sim::Fault& f) {
                            return f.action == FaultAction::Lose || !f.replacement.empty();
                        });
    // Faults of the flash itself, that only the bytes read back show: a
    // write answered "stored" and not programmed, a bit that did not program,
    // a chunk stored at another address. Not for a unit whose flash cannot
    // be read, where nothing could show them.
    bool flashFaults = false;
    if (!identityForm && pick(0, 2) == 0) {
        sim::Fault fault;
        fault.kind = MessageKind::Write;
        fault.first = pick(1, SHORT_WRITES);
        fault.count = pick(1, 2);
        switch (pick(0, 3)) {
        case 0:
            fault.action = FaultAction::NotProgrammed;
            break;
        case 1:
            fault.action = FaultAction::WeakBit;
            break;
        case 2:
            // Into the erased range after image 129, or over a neighbour.
            fault.action = FaultAction::Misplace;
            fault.addressOffset = 0x0A4000 - 0x023000 - 4096;
            break;
        default:
            fault.action = FaultAction::Misplace;
            fault.addressOffset = 4096;
            break;
        }
        text << " flash " << KindName(fault.kind) << "#" << fault.first << "x" << fault.count << "/"
             << static_cast<int>(fault.action) << "+" << fault.addressOffset;
        mix.unit.faults.push_back(std::move(fault));
        flashFaults = true;
    }
    mix.unverifiedToo = (copies && losses) || flashFaults;
    if (mix.unverifiedToo)
        text << " (not judged without the read-back)";
    const std::uint32_t injections = pick(0, 2);
    for (std::uint32_t i = 0; i < injections; ++i) {
        const std::uint32_t after = pick(0, 40);
        // The unit's own requests: an Identity Request, or one of its commands.
        constexpr std::uint8_t COMMANDS[] = {0x01, 0x03, 0x04, 0x05, 0x06, 0x7F};
        if (pick(0, 1) == 0)
            mix.unit.injections.push_back({after, sim::IdentityRequestMessage()});
        else
            mix.unit.injections.push_back({after, sim::UnitCommandMessage(0x64, COMMANDS[pick(0, 5)])});
        text << " unsolicited@" << after;
    }
    mix.description = text.str();
    return mix;
}

// Two virtual hours: more than the longest failure (32 sends of a chunk, each
// with a barrier, or a read-back on a lossy link that erases and writes a
// region again) could take.
constexpr std::uint64_t NO_HANG_MS = 2 * 3600 * 1000;

TEST(ExchangeProperty, CompletedMeansEveryImageIsInTheFlash)
{
    std::uint32_t completed = 0;
    std::uint32_t failed = 0;
    std::uint32_t verified = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        const FaultMix mix = RandomFaults(seed);
        // Every mix runs as users run it, reading the flash back, and is
        // judged: completed means every byte the plan touched is as it must
        // be. Some also run without the read-back, where it is not.
        for (const bool verify : {false, true}) {
            if (!verify && !mix.unverifiedToo)
                continue;
            sim::HostOptions options;
            options.tickMs = mix.tickMs;
            options.recordStatuses = false;
            options.lossOneIn = mix.lossOneIn;
            options.lossSeed = seed;
            sim::CSimUnit unit(mix.unit);
            sim::CSimHost host(unit, options);
            host.PrepareExecute();
            UpdateOptions updateOptions;
            updateOptions.verify = verify;
            const UpdateOutcome outcome = RunUpdateWithOutcome(host, host, ShortImages(), updateOptions);
            SCOPED_TRACE(mix.description + (verify ? " read back" : ""));
            ASSERT_LT(host.Now(), NO_HANG_MS);
            ASSERT_NE(outcome.result, UpdateResult::Aborted);
            if (outcome.result == UpdateResult::Completed) {
                ++completed;
                if (verify) {
                    ASSERT_TRUE(FlashHoldsTheImages(unit));
                    // Read back, unless the unit serves no reads beyond the stamp.
                    ASSERT_EQ(outcome.readBack,
                              outcome.checkpoints == CheckpointForm::Read ? ReadBack::Equal : ReadBack::Unreadable);
                } else {
                    ASSERT_EQ(outcome.readBack, ReadBack::Off);
                }
                ASSERT_EQ(outcome.verified, outcome.readBack == ReadBack::Equal);
                ASSERT_TRUE(host.Window().errors.empty());
                ASSERT_EQ(host.Window().status, "Version update completed.");
            } else {
                ++failed;
                ASSERT_EQ(host.Window().errors.size(), 1u);
                ASSERT_EQ(host.Window().errors.front(), outcome.errorText);
                ASSERT_EQ(host.Window().idleCount, 1u);
            }
            ASSERT_FALSE(host.State().m_busy.load());
            verified += verify ? 1 : 0;
        }
    }
    // Both ends are reached often, or the mix tests too little.
    EXPECT_GT(completed, 1000u);
    EXPECT_GT(failed, 100u);
    EXPECT_GT(verified, 100u);
}

// Closes the window once the clock reaches `at`, wherever the worker waits.
class CCloseAt final : public ITimeSource {
public:
    CCloseAt(sim::CSimHost& host, std::uint64_t at)
        : m_host(host)
        , m_at(at)
    {
    }

    bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) override
    {
        if (closedAt || m_host.Now() + milliseconds < m_at)
            return m_host.WaitForEvent(event, milliseconds);
        if (m_host.WaitForEvent(event, static_cast<std::uint32_t>(m_at - m_host.Now())))
            return true;
        m_host.CloseWindow();
        closedAt = m_host.Now();
        return event.TryWait();
    }
    void Pause(std::uint32_t milliseconds) override { m_host.Pause(milliseconds); }
    std::uint64_t NowMs() override { return m_host.Now(); }

    std::optional<std::uint64_t> closedAt;

private:
    sim::CSimHost& m_host;
    std::uint64_t m_at;
};

TEST(ExchangeProperty, CloseAtAnyWaitEndsTheWorkerWithinOneTick)
{
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        FaultMix mix = RandomFaults(seed);
        mix.unit.timing.bytesPerSecond = 0; // sends take no clock, so only waits do
        std::mt19937 random(seed ^ 0x5EEDu);
        const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, 40000)(random);
        sim::HostOptions options;
        options.tickMs = mix.tickMs;
        options.recordStatuses = false;
        sim::CSimUnit unit(mix.unit);
        sim::CSimHost host(unit, options);
        CCloseAt time(host, at);
        host.PrepareExecute();
        const UpdateOutcome outcome = RunUpdateWithOutcome(host, time, ShortImages());
        SCOPED_TRACE(mix.description + " closed at " + std::to_string(at));
        if (!time.closedAt)
            continue; // over before the close
        ASSERT_EQ(outcome.result, UpdateResult::Aborted);
        ASSERT_LE(host.Now() - *time.closedAt, TICK_MS);
        ASSERT_TRUE(host.Window().errors.empty());
        ASSERT_EQ(host.RefusedSends(), 0u); // nothing sent into the closed port
    }
}

} // namespace
} // namespace dravo::test
