// The simulated unit as a backend of our WinMM layer: one input and one output
// device, both the unit, named by --name of LUMORA_SIM_OPTIONS ("Lumora" by
// default). Each direction opens once at a time (MMSYSERR_ALLOCATED otherwise).
#pragma once

#include "platform/winmm/emulation/backend.h"

namespace dravo::simdll {

class CSimBackend final : public winmm::IBackend {
public:
    std::vector<winmm::DeviceEntry> List(winmm::Direction direction) override;
    MMRESULT OpenOutput(const winmm::DeviceEntry& device, std::unique_ptr<winmm::IOutputDriver>& driver) override;
    MMRESULT OpenInput(const winmm::DeviceEntry& device, winmm::IInputSink& sink,
                       std::unique_ptr<winmm::IInputDriver>& driver) override;
};

} // namespace dravo::simdll
