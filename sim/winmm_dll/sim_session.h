// The one simulated unit of the process and the state every port shares. One
// lock guards all of it; the unit outlives its ports, so a device closed and
// opened again (as the window does between steps) keeps its flash.
#pragma once

#include "platform/api/winapi.h"
#include "sim/sim_unit.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace dravo::simdll {

enum class Direction : std::uint8_t { In, Out };

class CSimSession {
public:
    // Made on first use and never destroyed: nothing may run at DLL unload,
    // when the loader lock is held and other threads are gone.
    static CSimSession& Get();

    std::mutex& Mutex() { return m_mutex; }
    // Raised on every change a delivery thread or a closing port waits for.
    std::condition_variable& Changed() { return m_changed; }

    // Milliseconds of the steady clock since the process first used the DLL.
    std::uint64_t NowMs() const;

    // The caller holds the lock. Takes the device of that direction; the first
    // port of all reads LUMORA_SIM_OPTIONS and makes a new unit when the text
    // changed or a reset was asked for. MMSYSERR_ALLOCATED when the device is
    // open already, MMSYSERR_ERROR when the options are refused.
    MMRESULT OpenPort(Direction direction);
    // The caller holds the lock. When the last port closes the flash and the
    // record are written where LUMORA_SIM_DUMP and LUMORA_SIM_RECORD say.
    void ClosePort(Direction direction);
    // The caller holds the lock; null while no port is open.
    sim::CSimUnit* Unit() { return AnyOpen() ? m_unit.get() : nullptr; }
    // The next first open makes a new unit. False while a port is open.
    bool DiscardUnit();

    // The name both devices report: --name of the options, else "Lumora".
    std::string DeviceName();

private:
    CSimSession() = default;
    bool AnyOpen() const { return m_inOpen || m_outOpen; }
    MMRESULT MakeUnit();
    void WriteResults() const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::unique_ptr<sim::CSimUnit> m_unit;
    std::string m_optionsText; // what m_unit was made from
    std::string m_dumpOption;  // --dump of those options
    bool m_inOpen = false;
    bool m_outOpen = false;
};

// An environment variable as the process sees it now: read through the
// kernel, because the C runtime's copy misses later SetEnvironmentVariable calls.
std::optional<std::string> ReadEnvironment(const char* name);

} // namespace dravo::simdll
