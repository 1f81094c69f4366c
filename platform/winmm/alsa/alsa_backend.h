// ALSA rawmidi devices as WinMM devices, like amidi reaches them: one device per card
// in card order, named by the card and reached by one of its cables (see
// rawmidi_catalog.h for the rule), so a unit with several cables is one unit.
#pragma once

#include "platform/winmm/alsa/rawmidi_catalog.h"
#include "platform/winmm/emulation/backend.h"

#include <filesystem>

namespace dravo::winmm {

class AlsaBackendImpl final : public IBackend {
public:
    // `sysfsRoot`: where the system's sysfs is ("/sys"), for the units' full names;
    // empty to name devices by their cards alone.
    AlsaBackendImpl(IRawMidiCatalog& catalog, std::filesystem::path sysfsRoot);
    std::vector<DeviceEntry> List(Direction direction) override;
    MMRESULT OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver) override;
    MMRESULT OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver) override;

private:
    IRawMidiCatalog& m_catalog;
    std::filesystem::path m_sysfsRoot;
};

IBackend& AlsaBackend();

} // namespace dravo::winmm
