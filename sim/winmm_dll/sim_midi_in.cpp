/*
 * Runs one delivery thread per open input. Run holds the session lock and pops each answer that
 * has come due, passing it to the sink. Otherwise it sleeps on the session's Changed condition
 * until the next answer is due or something changes. The destructor sets m_stop under the lock and
 * notifies, joins, and only then gives the port back.
 */
#include "sim/winmm_dll/sim_midi_in.h"

#include "sim/winmm_dll/sim_session.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace dravo::simdll {

CSimMidiIn::CSimMidiIn(winmm::IInputSink& sink)
    : m_sink(sink)
    , m_thread([this] { Run(); })
{
}

CSimMidiIn::~CSimMidiIn()
{
    CSimSession& session = CSimSession::Get();
    {
        const std::lock_guard lock(session.Mutex());
        m_stop = true;
    }
    session.Changed().notify_all();
    m_thread.join();
    // The port goes back only after the join, so the thread is gone before the last close writes
    // results.
    const std::lock_guard lock(session.Mutex());
    session.ClosePort(Direction::In);
}

void CSimMidiIn::Run()
{
    CSimSession& session = CSimSession::Get();
    std::unique_lock lock(session.Mutex());
    std::vector<std::uint8_t> answer;
    while (!m_stop) {
        sim::CSimUnit* unit = session.Unit();
        answer.clear();
        if (unit != nullptr && unit->PopDue(session.NowMs(), answer)) {
            // Lock-free on the layer's side, so the session lock may stay held.
            if (!answer.empty())
                m_sink.PushBytes(answer);
            // Loops again without waiting, so several answers due at once all go out.
            continue;
        }
        WaitForUnit(lock);
    }
}

void CSimMidiIn::WaitForUnit(std::unique_lock<std::mutex>& lock)
{
    CSimSession& session = CSimSession::Get();
    const sim::CSimUnit* unit = session.Unit();
    const std::optional<std::uint64_t> due = unit != nullptr ? unit->NextDue() : std::nullopt;
    if (!due) {
        // No unit or nothing pending: sleeps until any change, such as new input bytes or the stop
        // flag.
        session.Changed().wait(lock);
        return;
    }
    // Bounded, so that a far-off time cannot overflow the clock's arithmetic.
    constexpr std::uint64_t LONGEST_WAIT_MS = 60'000;
    const std::uint64_t now = session.NowMs();
    if (*due <= now)
        return;
    // With due 1500 and now 1200 it waits 300 ms. Run re-checks after every wake, so a spurious
    // wake or the cap only costs one extra pass.
    session.Changed().wait_for(lock, std::chrono::milliseconds(std::min(*due - now, LONGEST_WAIT_MS)));
}

} // namespace dravo::simdll
