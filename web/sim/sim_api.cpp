// The simulated unit for the page's tests, as a module of its own: the tests'
// stand-in MIDI ports hand it the page's messages and deliver its answers
// when they are due. Never part of the shipped page.

#include "record/record_reader.h"
#include "sim/program/replay_unit.h"
#include "sim/sim_unit.h"

#include <emscripten.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace dravo::sim;

namespace {

struct Bench {
    UnitConfig config;
    std::unique_ptr<CSimUnit> unit;
    // A replay answers instead of the simulated unit when one was started.
    std::unique_ptr<CReplayUnit> replay;
    std::vector<std::uint8_t> out;

    IUnitModel* Model()
    {
        if (replay)
            return replay.get();
        return unit.get();
    }
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

} // namespace

extern "C" {

// Starts over with the default unit: in update mode, the simulated unit's
// revision, no faults, answers without delay.
EMSCRIPTEN_KEEPALIVE void sim_configure()
{
    Bench& bench = TheBench();
    bench.config = UnitConfig{};
    bench.unit.reset();
    bench.replay.reset();
}

EMSCRIPTEN_KEEPALIVE void sim_set_timing(std::uint32_t bytesPerSecond, std::uint32_t replyDelayMs,
                                         std::uint32_t eraseMsPer4K, std::uint32_t writeMsPerChunk)
{
    TheBench().config.timing = Timing{bytesPerSecond, replyDelayMs, eraseMsPer4K, writeMsPerChunk};
}

EMSCRIPTEN_KEEPALIVE void sim_set_update_mode(int on)
{
    TheBench().config.updateMode = on != 0;
}

// Answers the Identity Request as a unit from the shop does, not as the simulated one.
EMSCRIPTEN_KEEPALIVE void sim_answer_as_real_unit()
{
    TheBench().config.revision = dravo::REAL_UNIT_REVISION;
}

// `kind` and `action` are the numbers of MessageKind and FaultAction.
EMSCRIPTEN_KEEPALIVE int sim_add_fault(int kind, std::uint32_t first, std::uint32_t count, int action, int status,
                                       std::uint32_t delayMs)
{
    if (kind < 0 || kind >= static_cast<int>(MESSAGE_KIND_COUNT) || action < 0 ||
        action > static_cast<int>(FaultAction::WeakBit) || status < 0 || status > 0x7F)
        return 0;
    Fault fault;
    fault.kind = static_cast<MessageKind>(kind);
    fault.first = first;
    fault.count = count;
    fault.action = static_cast<FaultAction>(action);
    fault.status = static_cast<std::uint8_t>(status);
    fault.delayMs = delayMs;
    TheBench().config.faults.push_back(fault);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void sim_start()
{
    Bench& bench = TheBench();
    bench.unit = std::make_unique<CSimUnit>(bench.config);
}

// A unit that answers as the recorded one did, as lumora-sim --replay does;
// 0 when the record is refused. A simulated unit beside it takes the same
// messages, so the flash still shows what was written.
EMSCRIPTEN_KEEPALIVE int sim_start_replay(const char* text, std::uint32_t length)
{
    Bench& bench = TheBench();
    if (text == nullptr)
        return 0;
    const dravo::record::RecordParse parsed = dravo::record::ParseRecord({text, length});
    if (!parsed.record)
        return 0;
    bench.unit = std::make_unique<CSimUnit>(bench.config);
    bench.replay = std::make_unique<CReplayUnit>(BuildReplayBook(*parsed.record));
    return 1;
}

// Messages the replay got, and how many of them it answered apart from the record.
EMSCRIPTEN_KEEPALIVE std::uint32_t sim_replay_received()
{
    const Bench& bench = TheBench();
    return bench.replay ? static_cast<std::uint32_t>(bench.replay->Received()) : 0;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t sim_replay_recorded()
{
    const Bench& bench = TheBench();
    return bench.replay ? static_cast<std::uint32_t>(bench.replay->Recorded()) : 0;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t sim_replay_departures()
{
    const Bench& bench = TheBench();
    return bench.replay ? static_cast<std::uint32_t>(bench.replay->Departures()) : 0;
}

// One whole message from the page, complete at `nowMs`.
EMSCRIPTEN_KEEPALIVE void sim_receive(const std::uint8_t* bytes, std::uint32_t length, double nowMs)
{
    Bench& bench = TheBench();
    if (bench.replay && bytes != nullptr) {
        bench.replay->Receive({bytes, length}, static_cast<std::uint64_t>(nowMs));
        bench.unit->Receive({bytes, length}, static_cast<std::uint64_t>(nowMs));
        return;
    }
    if (!bench.unit || bytes == nullptr)
        return;
    bench.unit->Receive({bytes, length}, static_cast<std::uint64_t>(nowMs));
}

// When the next answer is due; -1 when none is waiting.
EMSCRIPTEN_KEEPALIVE double sim_next_due()
{
    IUnitModel* model = TheBench().Model();
    if (model == nullptr)
        return -1;
    const auto due = model->NextDue();
    return due ? static_cast<double>(*due) : -1.0;
}

// Takes the oldest due answer; its length (0: none due), its bytes at sim_out().
EMSCRIPTEN_KEEPALIVE std::uint32_t sim_pop_due(double nowMs)
{
    Bench& bench = TheBench();
    IUnitModel* model = bench.Model();
    if (model == nullptr || !model->PopDue(static_cast<std::uint64_t>(nowMs), bench.out))
        return 0;
    return static_cast<std::uint32_t>(bench.out.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_out()
{
    return TheBench().out.data();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_flash()
{
    Bench& bench = TheBench();
    return bench.unit ? bench.unit->Flash().data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t sim_flash_size()
{
    return FLASH_SIZE;
}

// Messages of that kind the unit received.
EMSCRIPTEN_KEEPALIVE std::uint32_t sim_received(int kind)
{
    Bench& bench = TheBench();
    if (!bench.unit || kind < 0 || kind >= static_cast<int>(MESSAGE_KIND_COUNT))
        return 0;
    return bench.unit->Record().Count(static_cast<MessageKind>(kind));
}

} // extern "C"
