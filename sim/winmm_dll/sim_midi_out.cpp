#include "sim/winmm_dll/sim_midi_out.h"

#include "platform/winmm/emulation/header_flags.h"
#include "sim/winmm_dll/sim_session.h"

#include <atomic>
#include <chrono>

namespace dravo::simdll {

CSimMidiOut::~CSimMidiOut()
{
    CSimSession& session = CSimSession::Get();
    const std::lock_guard lock(session.Mutex());
    session.ClosePort(Direction::Out);
}

namespace {

constexpr std::uint8_t SYSEX_START = 0xF0;

// Long messages of the process so far: the window opens the port anew between steps.
std::atomic<std::uint32_t> g_longMessages{0};

void SignalStall()
{
    // Opened once and kept: the event must outlive every waiter's look at it.
    static const HANDLE stalled = CreateEventA(nullptr, TRUE, FALSE, STALLED_EVENT_NAME);
    if (stalled != nullptr)
        SetEvent(stalled);
}

} // namespace

bool CSimMidiOut::Transfer(std::size_t length, const std::atomic<bool>& cancel)
{
    const std::uint32_t number = g_longMessages.fetch_add(1) + 1;
    const bool stalled = m_mode->stallAt != 0 && number >= m_mode->stallAt;
    const auto transfer = std::chrono::milliseconds(length * 1000 / m_mode->bytesPerSecond);
    std::unique_lock lock(m_wakeMutex);
    if (stalled) {
        SignalStall();
        m_wake.wait(lock, [&cancel] { return cancel.load(); });
        return false;
    }
    return !m_wake.wait_for(lock, transfer, [&cancel] { return cancel.load(); });
}

void CSimMidiOut::WakeWriter() noexcept
{
    const std::lock_guard lock(m_wakeMutex);
    m_wake.notify_all();
}

MMRESULT CSimMidiOut::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel)
{
    // A transfer a reset cut off reaches the unit not at all.
    if (m_mode && !bytes.empty() && bytes[0] == SYSEX_START && !Transfer(bytes.size(), cancel))
        return MMSYSERR_NOERROR;
    CSimSession& session = CSimSession::Get();
    {
        const std::lock_guard lock(session.Mutex());
        sim::CSimUnit* unit = session.Unit();
        if (unit == nullptr)
            return MMSYSERR_NODRIVER;
        unit->ReceiveBytes(bytes, session.NowMs());
    }
    session.Changed().notify_all();
    return MMSYSERR_NOERROR;
}

std::size_t CSimMidiOut::MaxMessageSize() const noexcept
{
    return winmm::MAX_HEADER_BUFFER;
}

} // namespace dravo::simdll
