// The unit's MIDI output as our WinMM layer's input driver: a thread of its own
// hands each answer to the layer once its time has come, as a cable would, whether
// or not the input is started (the layer drops what comes while stopped).
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <mutex>
#include <thread>

namespace dravo::simdll {

class CSimMidiIn final : public winmm::IInputDriver {
public:
    // The session lock is held and the input port is taken.
    explicit CSimMidiIn(winmm::IInputSink& sink);
    // Ends the thread, then gives the port back.
    ~CSimMidiIn() override;
    CSimMidiIn(const CSimMidiIn&) = delete;
    CSimMidiIn& operator=(const CSimMidiIn&) = delete;

private:
    void Run();
    void WaitForUnit(std::unique_lock<std::mutex>& lock);

    winmm::IInputSink& m_sink;
    bool m_stop = false; // guarded by the session lock
    std::thread m_thread;
};

} // namespace dravo::simdll
