// An in-process window and clock around a simulated unit, for tests and the
// benchmark. Single-threaded and in virtual time: a wait advances the clock
// tick by tick (the window's 50 ms timer), hands the unit's due answers to
// the input queue and runs the reply handler on each tick, so a 30 s time-out
// or 32 retries cost microseconds and run the same way every time.
#pragma once

#include "timing/time_source.h"
#include "protocol/update_state.h"
#include "update/update_view.h"
#include "sim/sim_unit.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace dravo::sim {

struct HostOptions {
    std::uint32_t tickMs = 50;  // 0: the handler runs as soon as an answer is due
    bool recordStatuses = true; // keep every status text, not only the last one
    // A lossy link: each message, in either direction, is lost with a chance
    // of one in `lossOneIn` (0: none), drawn from `lossSeed`.
    std::uint32_t lossOneIn = 0;
    std::uint32_t lossSeed = 1;
};

// What the window showed.
struct WindowRecord {
    std::vector<std::string> steps;
    std::vector<std::string> statuses; // every status text, when recorded
    std::string status;                // the status line now
    std::vector<int> errors;
    std::vector<std::string> events; // step, error, idle and execute changes in order
    std::int32_t rangeLow = 0;
    std::int32_t rangeHigh = 100;
    std::int32_t position = 0;
    std::uint32_t idleCount = 0;
    bool executeEnabled = true;
};

class CSimHost final : public IUpdateWindow, public ITimeSource {
public:
    explicit CSimHost(CSimUnit& unit, HostOptions options = {});

    // What Execute does before the worker starts: busy, completion signal cleared.
    void PrepareExecute();
    // What the window's close does: ports closed, status 255, signal raised.
    void CloseWindow();
    // Closes the window right after the `occurrence`-th message of `kind` has gone out.
    void CloseWindowAfter(MessageKind kind, std::uint32_t occurrence);
    // What the front end does when the unit's port goes away (unplugged, its
    // client gone): sends fail, nothing more arrives, the update state learns it.
    void LoseLink();
    // Loses the link right after the `occurrence`-th message of `kind` has gone out.
    void LoseLinkAfter(MessageKind kind, std::uint32_t occurrence);
    std::uint64_t LostAt() const { return m_lostAt; }
    // The output port refuses every message from now on.
    void FailSends(bool fail) { m_sendsFail = fail; }

    std::uint64_t Now() const { return m_now; }
    const WindowRecord& Window() const { return m_record; }
    // Messages the updater handed to the port, by kind (refused ones not counted).
    std::uint32_t Sent(MessageKind kind) const { return m_sent[static_cast<std::size_t>(kind)]; }
    std::uint32_t RefusedSends() const { return m_refusedSends; }
    // Messages the lossy link lost, both directions.
    std::uint32_t LostMessages() const { return m_lostMessages; }
    // Time the unit spends taking in messages (checking, unpacking, storing), by
    // a clock the caller picks (a benchmark passes a CPU-time clock); null stops measuring.
    using Clock = std::uint64_t (*)();
    void MeasureUnit(Clock nanoseconds) { m_unitClock = nanoseconds; }
    std::uint64_t UnitNanoseconds() const { return m_unitNanoseconds; }

    // IUpdateWindow
    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override;
    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    void ShowError(int textId) override;
    void ReturnToIdle() override;
    void EnableExecute(bool on) override;
    UpdateState& State() override { return m_state; }
    std::span<const std::uint8_t> Front() override;
    void PopFront() override;
    std::uint64_t FrontArrival() override;
    std::uint64_t ArrivalCount() override { return m_arrivals; }

    // ITimeSource
    bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) override;
    void Pause(std::uint32_t milliseconds) override;
    std::uint64_t NowMs() override { return m_now; }

private:
    void Tick();
    void Step(std::uint64_t limit);
    void AdvanceTo(std::uint64_t time);
    bool LinkLoses();

    CSimUnit& m_unit;
    HostOptions m_options;
    UpdateState m_state;
    WindowRecord m_record;
    struct Received {
        std::vector<std::uint8_t> bytes;
        std::uint64_t arrival;
    };
    std::deque<Received> m_queue;
    std::uint64_t m_arrivals = 0;
    std::vector<std::uint8_t> m_incoming;
    std::uint64_t m_now = 0;
    bool m_inTick = false;
    bool m_portsOpen = true;
    bool m_sendsFail = false;
    std::optional<std::pair<MessageKind, std::uint32_t>> m_closeAfter;
    std::optional<std::pair<MessageKind, std::uint32_t>> m_loseAfter;
    std::uint64_t m_lostAt = 0;
    std::mt19937 m_loss;
    std::uint32_t m_lostMessages = 0;
    std::array<std::uint32_t, MESSAGE_KIND_COUNT> m_sent{};
    std::uint32_t m_refusedSends = 0;
    Clock m_unitClock = nullptr;
    std::uint64_t m_unitNanoseconds = 0;
};

} // namespace dravo::sim
