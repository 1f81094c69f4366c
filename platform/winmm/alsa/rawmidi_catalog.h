// What the system lists of rawmidi ports, behind a seam: the backend turns it into
// devices, and tests give it cards shaped like real ones (a unit with several cables).
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dravo::winmm {

// One USB-MIDI cable: snd-usb-audio makes each a subdevice of the card's rawmidi
// device, named "<card> MIDI 1", "<card> MIDI 2", ...
struct RawMidiCable {
    unsigned device = 0;
    unsigned subdevice = 0;
    std::string name; // the subdevice's own name
};

struct RawMidiCard {
    int card = 0;
    std::string name;
    std::vector<RawMidiCable> cables; // in device, then subdevice order
};

class IRawMidiCatalog {
public:
    virtual ~IRawMidiCatalog() = default;
    // Cards with at least one cable in `direction`, in card order.
    virtual std::vector<RawMidiCard> Cards(Direction direction) = 0;
};

IRawMidiCatalog& AlsaRawMidiCatalog();

// The cable a card is reached by: one unit is one card, however many cables it has.
// The rule: the cable whose name ends in " MIDI 1" (snd-usb-audio's first cable),
// else the first cable listed.
const RawMidiCable* ChosenCable(const RawMidiCard& card);

// One device per card, named by the card (see unit_name.h; `sysfsRoot` empty: by
// the card's name alone), with the chosen cable's "hw:C,D,S" as key.
std::vector<DeviceEntry> DevicesOf(const std::vector<RawMidiCard>& cards, const std::filesystem::path& sysfsRoot);

} // namespace dravo::winmm
