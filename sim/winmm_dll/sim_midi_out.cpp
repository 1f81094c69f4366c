#include "sim/winmm_dll/sim_midi_out.h"

#include "platform/winmm/emulation/header_flags.h"
#include "sim/winmm_dll/sim_session.h"

namespace dravo::simdll {

CSimMidiOut::~CSimMidiOut()
{
    CSimSession& session = CSimSession::Get();
    const std::lock_guard lock(session.Mutex());
    session.ClosePort(Direction::Out);
}

MMRESULT CSimMidiOut::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>&)
{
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
