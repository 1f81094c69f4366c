/*
 * Adapts the session to the WinMM layer's backend interface. List reports the one device under a
 * fixed key. Each open takes the session's port for its direction under the lock, then creates the
 * driver whose destructor gives the port back.
 */
#include "sim/winmm_dll/sim_backend.h"

#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/process_lifetime.h"
#include "sim/winmm_dll/sim_midi_in.h"
#include "sim/winmm_dll/class_driver_mode.h"
#include "sim/winmm_dll/sim_midi_out.h"
#include "sim/winmm_dll/sim_session.h"

namespace dravo::simdll {

namespace {

constexpr const char* UNIT_KEY = "sim";

} // namespace

std::vector<winmm::DeviceEntry> CSimBackend::List(winmm::Direction)
{
    return {{CSimSession::Get().DeviceName(), UNIT_KEY}};
}

MMRESULT CSimBackend::OpenOutput(const winmm::DeviceEntry&, std::unique_ptr<winmm::IOutputDriver>& driver)
{
    std::optional<ClassDriverMode> mode;
    // An unset or empty variable means plain mode. Text that does not parse is refused here,
    // before the lock and before any port is taken.
    if (const auto text = ReadEnvironment(CLASS_DRIVER_VARIABLE); text && !text->empty()) {
        mode = ParseClassDriverMode(*text);
        if (!mode)
            return MMSYSERR_ERROR; // a wrong setup is refused, never taken silently
    }
    CSimSession& session = CSimSession::Get();
    const std::lock_guard lock(session.Mutex());
    // The driver is only made once the port is held, which its constructor expects.
    if (const MMRESULT rc = session.OpenPort(Direction::Out); rc != MMSYSERR_NOERROR)
        return rc;
    driver = std::make_unique<CSimMidiOut>(mode);
    return MMSYSERR_NOERROR;
}

MMRESULT CSimBackend::OpenInput(const winmm::DeviceEntry&, winmm::IInputSink& sink,
                                std::unique_ptr<winmm::IInputDriver>& driver)
{
    CSimSession& session = CSimSession::Get();
    const std::lock_guard lock(session.Mutex());
    if (const MMRESULT rc = session.OpenPort(Direction::In); rc != MMSYSERR_NOERROR)
        return rc;
    driver = std::make_unique<CSimMidiIn>(sink);
    return MMSYSERR_NOERROR;
}

} // namespace dravo::simdll

// The stand-in winmm.dll has the simulated unit as its one backend.
std::vector<dravo::winmm::IBackend*> dravo::winmm::DefaultBackends()
{
    return {&ProcessLifetime<simdll::CSimBackend>()};
}
