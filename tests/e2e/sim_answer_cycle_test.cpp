// In which JACK cycle lumora-sim's answers leave: with --answer-next-cycle never in
// the cycle that brought the message, as from a unit behind a USB driver; by
// default, as a rule, in that same cycle. A probe of two plain JACK clients sends
// Identity Requests and notes the cycle of each send and of each answer.
#include "tests/e2e/sim_units_fixture.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr int REQUESTS = 32;
constexpr auto ANSWER_LIMIT = 2s;
constexpr std::array<std::uint8_t, 6> IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

jack_client_t* OpenClient(const std::string& name)
{
    jack_status_t status{};
    return jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
}

// One client sends to the unit, another hears it, so the graph runs sender, unit,
// receiver in one cycle. Frame times are those of the cycle's start.
class CycleProbe {
public:
    explicit CycleProbe(const std::string& unit)
    {
        const std::string pid = std::to_string(getpid());
        m_sender = OpenClient("cycle-probe-send-" + pid);
        m_receiver = OpenClient("cycle-probe-receive-" + pid);
        if (m_sender == nullptr || m_receiver == nullptr)
            return;
        m_out = jack_port_register(m_sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_in = jack_port_register(m_receiver, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (m_out == nullptr || m_in == nullptr)
            return;
        jack_set_process_callback(m_sender, &SendProcess, this);
        jack_set_process_callback(m_receiver, &ReceiveProcess, this);
        m_period = jack_get_buffer_size(m_sender);
        m_ok = jack_activate(m_sender) == 0 && jack_activate(m_receiver) == 0 &&
               jack_connect(m_sender, jack_port_name(m_out), (unit + ":in").c_str()) == 0 &&
               jack_connect(m_receiver, (unit + ":out").c_str(), jack_port_name(m_in)) == 0;
    }
    ~CycleProbe()
    {
        for (jack_client_t* client : {m_sender, m_receiver}) {
            if (client != nullptr) {
                jack_deactivate(client);
                jack_client_close(client);
            }
        }
    }
    CycleProbe(const CycleProbe&) = delete;
    CycleProbe& operator=(const CycleProbe&) = delete;

    bool ok() const { return m_ok && m_period > 0; }

    // Cycles from the one that carried the request to the one that brought its
    // answer; none when no answer came within the limit.
    std::optional<std::uint32_t> CyclesToAnswer()
    {
        m_answered.store(false);
        m_pending.store(true);
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_LIMIT;
        while (!m_answered.load()) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(100us);
        }
        return (m_answerFrame.load() - m_sentFrame.load()) / m_period;
    }

private:
    static int SendProcess(jack_nframes_t frames, void* self)
    {
        auto& probe = *static_cast<CycleProbe*>(self);
        void* out = jack_port_get_buffer(probe.m_out, frames);
        jack_midi_clear_buffer(out);
        if (probe.m_pending.load() &&
            jack_midi_event_write(out, 0, IDENTITY_REQUEST.data(), IDENTITY_REQUEST.size()) == 0) {
            probe.m_sentFrame.store(jack_last_frame_time(probe.m_sender));
            probe.m_pending.store(false);
        }
        return 0;
    }
    static int ReceiveProcess(jack_nframes_t frames, void* self)
    {
        auto& probe = *static_cast<CycleProbe*>(self);
        void* in = jack_port_get_buffer(probe.m_in, frames);
        if (jack_midi_get_event_count(in) > 0 && !probe.m_answered.load()) {
            probe.m_answerFrame.store(jack_last_frame_time(probe.m_receiver));
            probe.m_answered.store(true);
        }
        return 0;
    }

    jack_client_t* m_sender = nullptr;
    jack_client_t* m_receiver = nullptr;
    jack_port_t* m_out = nullptr;
    jack_port_t* m_in = nullptr;
    jack_nframes_t m_period = 0;
    bool m_ok = false;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_answered{false};
    std::atomic<jack_nframes_t> m_sentFrame{0};
    std::atomic<jack_nframes_t> m_answerFrame{0};
};

class SimAnswerCycle : public SimUnitsTest {
protected:
    SimAnswerCycle()
        : SimUnitsTest(UnitServer::Jack, "lumora-cycle")
    {
    }

    // The cycles each of REQUESTS answers took, one request at a time.
    std::vector<std::uint32_t> Measure(const std::vector<std::string>& options)
    {
        StartSim(1, SimCommand(1, options));
        WaitUntilReady(1, Clock::now() + 10s);
        CycleProbe probe("Lumora");
        EXPECT_TRUE(probe.ok()) << "the probe's clients could not be set up";
        std::vector<std::uint32_t> cycles;
        if (!probe.ok())
            return cycles;
        for (int i = 0; i < REQUESTS; ++i) {
            const std::optional<std::uint32_t> taken = probe.CyclesToAnswer();
            EXPECT_TRUE(taken.has_value()) << "request " << i << " was not answered\n" << UnitPrinted(1);
            if (!taken)
                break;
            cycles.push_back(*taken);
        }
        return cycles;
    }
};

TEST_F(SimAnswerCycle, EachSettingAnswersInItsCycle)
{
    struct Case {
        std::vector<std::string> options;
        bool inTheSameCycle; // else never before the next cycle
    };
    const Case cases[] = {
        {{}, true},
        {{"--answer-next-cycle"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? std::string("default") : c.options.front());
        const std::vector<std::uint32_t> cycles = Measure(c.options);
        ASSERT_EQ(cycles.size(), static_cast<std::size_t>(REQUESTS));
        std::size_t sameCycle = 0;
        for (const std::uint32_t taken : cycles)
            sameCycle += taken == 0 ? 1 : 0;
        if (c.inTheSameCycle) {
            // The unit's thread gets a bounded part of the cycle; on a busy machine it
            // can miss some, never every one.
            EXPECT_GT(sameCycle, 0u);
        } else {
            EXPECT_EQ(sameCycle, 0u);
        }
        ASSERT_EQ(Unit(1).Stop(), std::optional<int>(0)) << UnitPrinted(1);
    }
}

} // namespace
} // namespace dravo::test
