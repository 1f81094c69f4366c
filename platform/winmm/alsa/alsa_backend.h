// ALSA rawmidi devices as WinMM devices, like amidi reaches them: every rawmidi
// subdevice of every card in card, device, subdevice order, named by its card.
#pragma once

#include "platform/winmm/emulation/backend.h"

namespace dravo::winmm {

class AlsaBackendImpl final : public IBackend {
public:
    std::vector<DeviceEntry> List(Direction direction) override;
    MMRESULT OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver) override;
    MMRESULT OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver) override;
};

IBackend& AlsaBackend();

} // namespace dravo::winmm
