// The ALSA backend's device list through its enumeration seam, with cards shaped
// like snd-usb-audio's: one rawmidi device, one subdevice per USB-MIDI cable.
#include "platform/api/winapi.h"
#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/alsa/rawmidi_catalog.h"
#include "platform/winmm/calls/backend_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo::winmm::test {
namespace {

class FakeCatalog final : public IRawMidiCatalog {
public:
    explicit FakeCatalog(std::vector<RawMidiCard> cards)
        : m_cards(std::move(cards))
    {
    }
    std::vector<RawMidiCard> Cards(Direction) override { return m_cards; }

private:
    std::vector<RawMidiCard> m_cards;
};

RawMidiCard UsbCard(int card, const std::string& name, unsigned cables)
{
    RawMidiCard listed{card, name, {}};
    for (unsigned sub = 0; sub < cables; ++sub)
        listed.cables.push_back({0, sub, name + " MIDI " + std::to_string(sub + 1)});
    return listed;
}

std::vector<std::string> OutputNames()
{
    std::vector<std::string> names;
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            names.emplace_back(caps.szPname);
    }
    return names;
}

struct ListCase {
    const char* what;
    std::vector<RawMidiCard> cards;
    std::vector<DeviceEntry> devices;
    std::vector<std::string> shown; // as the port lists show them
};

// A unit with two cables is one unit, reached by its first cable; two units are
// numbered per card, so copy 2 of the window and --all find the second unit, not
// cable 2 of the first.
TEST(AlsaList, OneDevicePerCardReachedByItsFirstCable)
{
    RawMidiCard reordered{3, "Lumora", {{0, 0, "Lumora MIDI 2"}, {0, 1, "Lumora MIDI 1"}}};
    RawMidiCard unnamed{4, "Synth", {{1, 0, ""}, {1, 1, ""}}};
    const ListCase cases[] = {
        {"a two-cable unit and another card",
         {UsbCard(1, "Lumora", 2), UsbCard(2, "Keys", 1)},
         {{"Lumora", "hw:1,0,0"}, {"Keys", "hw:2,0,0"}},
         {"Lumora", "Keys"}},
        {"two two-cable units",
         {UsbCard(1, "Lumora", 2), UsbCard(2, "Lumora", 2)},
         {{"Lumora", "hw:1,0,0"}, {"Lumora", "hw:2,0,0"}},
         {"Lumora", "Lumora (2)"}},
        {"cable 1 listed second", {reordered}, {{"Lumora", "hw:3,0,1"}}, {"Lumora"}},
        {"cables without names", {unnamed}, {{"Synth", "hw:4,1,0"}}, {"Synth"}},
        {"a card without cables", {RawMidiCard{5, "Empty", {}}}, {}, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<DeviceEntry> devices = DevicesOf(c.cards);
        ASSERT_EQ(devices.size(), c.devices.size());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i].name, c.devices[i].name);
            EXPECT_EQ(devices[i].key, c.devices[i].key);
        }
        FakeCatalog catalog(c.cards);
        AlsaBackendImpl backend(catalog);
        UseBackends({&backend});
        EXPECT_EQ(OutputNames(), c.shown);
        ResetBackends();
    }
}

} // namespace
} // namespace dravo::winmm::test
