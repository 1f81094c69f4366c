// The unit's names as a desktop shows them, through the whole chain the window and
// the terminal front end use: the ports a server lists, the device names our layer
// makes of them (bridges, 31 bytes, " (n)" for repeats), then the pre-selection and
// the --in/--out choice. Port names and aliases are shaped as jackd, PipeWire's
// JACK and ALSA report them.
#include "app/cli/port_choice.h"
#include "app/ports/port_selection.h"
#include "platform/winmm/emulation/device_names.h"
#include "platform/winmm/jack/jack_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo {
namespace {

using winmm::JackPort;

// A port of PipeWire's MIDI bridge for ALSA sequencer client `client`.
JackPort Bridged(const std::string& device, const std::string& direction, int client, const std::string& port)
{
    return {"Midi-Bridge:" + device + ":(" + direction + ") " + port,
            {"alsa:seq:default:client_" + std::to_string(client) + ":" + direction, device + ":" + port}};
}

std::vector<std::string> ListedNames(const std::vector<JackPort>& ports)
{
    std::vector<std::string> raw;
    for (const winmm::DeviceEntry& entry : winmm::JackDeviceEntries(ports))
        raw.push_back(entry.name);
    return winmm::MakeDeviceNames(raw);
}

struct DesktopCase {
    const char* what;
    std::vector<std::string> listed; // as the port list shows them
    std::int32_t instance1;
    std::int32_t instance2;
};

void ExpectPreSelection(const DesktopCase& c)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SelectPort(c.listed, 1), c.instance1);
    EXPECT_EQ(SelectPort(c.listed, 2), c.instance2);
    for (const std::string& name : c.listed)
        EXPECT_LE(name.size(), winmm::MAX_DEVICE_NAME) << name;
}

// Our outputs go to these: the servers' input ports of other clients.
TEST(DesktopNames, TheUnitIsPreSelectedOnJackOnPipeWiresJackAndOnAlsa)
{
    const std::vector<JackPort> jackd{{"system:midi_playback_1", {}}, {"Lumora:in", {}}, {"synth:midi in", {}}};
    const std::vector<JackPort> pipeWireSim{Bridged("Midi Through", "playback_0", 14, "Midi Through Port-0"),
                                            {"Lumora:in", {}}};
    const std::vector<JackPort> pipeWireUsb{
        Bridged("Midi Through", "playback_0", 14, "Midi Through Port-0"),
        Bridged("USB Audio Device", "playback_0", 24, "USB Audio Device MIDI 1"),
        Bridged("Lumora FX Floorboard Processor MkII", "playback_0", 28, "Lumora FX Floorboard Processor MkII MIDI 1")};
    const std::vector<JackPort> pipeWireTwoUnits{
        Bridged("USB Audio Device", "playback_0", 24, "USB Audio Device MIDI 1"),
        Bridged("Keys", "playback_0", 20, "Keys MIDI 1"), Bridged("Keys", "playback_1", 20, "Keys MIDI 2"),
        Bridged("USB Audio Device", "playback_0", 32, "USB Audio Device MIDI 1")};
    const std::vector<JackPort> a2j{{"a2j:Midi Through [14] (playback): Midi Through Port-0", {}},
                                    {"a2j:Lumora [24] (playback): Lumora MIDI 1", {}}};

    const DesktopCase cases[] = {
        {"jackd, the simulated unit", ListedNames(jackd), 1, -1},
        {"PipeWire's JACK, the simulated unit", ListedNames(pipeWireSim), 1, -1},
        {"PipeWire's JACK, a USB unit and a long card name", ListedNames(pipeWireUsb), 1, -1},
        {"PipeWire's JACK, two units", ListedNames(pipeWireTwoUnits), 0, 3},
        {"a2jmidid on jackd", ListedNames(a2j), 1, -1},
        // ALSA lists each rawmidi device under its card's name.
        {"ALSA, two units", winmm::MakeDeviceNames({"HDA Intel PCH", "USB Audio Device", "USB Audio Device"}), 1, 2},
        // A plain JACK client named like the bridge's devices is still a client.
        {"jackd, a client with two ports", ListedNames({{"Lumora:in", {}}, {"Lumora:in 2", {}}}), -1, -1},
    };
    for (const DesktopCase& c : cases)
        ExpectPreSelection(c);

    EXPECT_EQ(ListedNames(pipeWireUsb),
              (std::vector<std::string>{"Midi Through", "USB Audio Device", "Lumora FX Floorboard Processor "}));
    EXPECT_EQ(ListedNames(pipeWireTwoUnits),
              (std::vector<std::string>{"USB Audio Device", "Keys MIDI 1", "Keys MIDI 2", "USB Audio Device (2)"}));
}

TEST(DesktopNames, TheTerminalFrontEndFindsTheUnitByAPartOfItsLongName)
{
    const std::vector<std::string> listed =
        ListedNames({Bridged("Midi Through", "capture_0", 14, "Midi Through Port-0"),
                     Bridged("Lumora FX Floorboard Processor MkII", "capture_0", 28, "MIDI 1"),
                     Bridged("Lumora FX Floorboard Processor MkII", "capture_0", 36, "MIDI 1")});
    // Cut to 31 bytes, so none is a candidate of the window's; both hold "floorboard".
    EXPECT_EQ(SelectPort(listed, 1), -1);
    const cli::NamedPort both = cli::FindNamedPort(listed, "floorboard");
    EXPECT_EQ(both.candidates, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(cli::FindNamedPort(listed, "(2)").index, 2);
    EXPECT_EQ(cli::FindNamedPort(listed, listed[1]).index, 1);
}

} // namespace
} // namespace dravo
