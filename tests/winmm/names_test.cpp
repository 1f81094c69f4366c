/*
 * Checks how device names are built. MakeDeviceNames numbers repeated names in list order and
 * skips numbers already taken. TrimDeviceName cuts a name to MAX_DEVICE_NAME bytes, 31 here,
 * without splitting a UTF-8 character or going past an embedded NUL. ParseBridgePort recognises
 * ports that the PipeWire MIDI bridge or a2jmidid expose for a device and recovers the device, its
 * port and the sequencer client number. JackDeviceEntries uses that to name each port after its
 * device, or after its client for ordinary ports. The port is added only when the device or client
 * has several ports, and the full port name is kept as the key.
 */
#include "platform/winmm/emulation/device_names.h"
#include "platform/winmm/jack/jack_names.h"

#include <gtest/gtest.h>

namespace dravo::winmm {
namespace {

using Names = std::vector<std::string>;

TEST(DeviceNames, SecondAndLaterDuplicatesAreNumberedInListOrder)
{
    // The first copy keeps the plain name, and later copies get (2), (3) and so on in list order.
    EXPECT_EQ(MakeDeviceNames({"Lumora", "Other", "Lumora", "Lumora"}),
              (Names{"Lumora", "Other", "Lumora (2)", "Lumora (3)"}));
}

TEST(DeviceNames, NumberingSkipsNamesAlreadyInTheList)
{
    // "A (2)" is taken even though it comes later in the list, so the second "A" becomes "A (3)".
    EXPECT_EQ(MakeDeviceNames({"A", "A", "A (2)"}), (Names{"A", "A (3)", "A (2)"}));
    EXPECT_EQ(MakeDeviceNames({"A", "A (2)", "A"}), (Names{"A", "A (2)", "A (3)"}));
}

TEST(DeviceNames, LongNamesKeepThirtyOneBytes)
{
    const std::string exact(31, 'x');
    // The second name trims to the same 31 bytes as the first. Its number must still fit: 27 bytes
    // plus " (2)" makes 31.
    EXPECT_EQ(MakeDeviceNames({exact, exact + "yz"}), (Names{exact, std::string(27, 'x') + " (2)"}));
}

TEST(DeviceNames, NamesThatDifferOnlyPastTheLimitAreNumbered)
{
    const std::string stem(31, 's');
    const Names names = MakeDeviceNames({stem + "1", stem + "2"});
    // Both names trim to the same 31-byte stem, so the second is numbered.
    EXPECT_EQ(names, (Names{stem, std::string(27, 's') + " (2)"}));
    for (const std::string& name : names)
        EXPECT_LE(name.size(), MAX_DEVICE_NAME);
}

TEST(DeviceNames, NeverCutsInsideAUtf8Character)
{
    // 29 ASCII bytes, then a two-byte character that would end at byte 31, then more.
    const std::string name = std::string(29, 'a') + "\xC3\xA9" + "\xC3\xA9";
    // 29 + 2 = 31 bytes, so the first two-byte character fits and the second would end at byte 33.
    EXPECT_EQ(TrimDeviceName(name), std::string(29, 'a') + "\xC3\xA9");
    const std::string split = std::string(30, 'a') + "\xE2\x82\xAC"; // the euro sign would straddle byte 31
    // 30 + 3 = 33 bytes is over the limit, so the whole three-byte character is dropped rather
    // than cut.
    EXPECT_EQ(TrimDeviceName(split), std::string(30, 'a'));
}

TEST(DeviceNames, StopsAtAnEmbeddedNul)
{
    // The string is built with length 5, so the NUL stays inside it and trimming must stop there.
    EXPECT_EQ(TrimDeviceName(std::string("ab\0cd", 5)), "ab");
}

TEST(JackNames, ClientNameAloneUnlessTheClientHasSeveralPorts)
{
    const std::vector<DeviceEntry> entries = JackDeviceEntries(
        {{"Lumora:in", {}}, {"system:midi_playback_1", {}}, {"system:midi_playback_2", {}}, {"synth:midi in", {}}});
    ASSERT_EQ(entries.size(), 4u);
    // Its client has a single port, so the client name alone is shown.
    EXPECT_EQ(entries[0].name, "Lumora");
    // The "system" client has two ports, so its full port names are kept.
    EXPECT_EQ(entries[1].name, "system:midi_playback_1");
    EXPECT_EQ(entries[2].name, "system:midi_playback_2");
    EXPECT_EQ(entries[3].name, "synth");
    // The key is always the full port name, whatever is shown.
    EXPECT_EQ(entries[2].key, "system:midi_playback_2");
    EXPECT_EQ(entries[3].key, "synth:midi in");
}

// How PipeWire's JACK shows an ALSA sequencer port: the bridge's client, then the
// device, the direction and the device's port; aliases are the object path and
// "device:port".
JackPort PipeWireBridgePort(const std::string& device, const std::string& direction, int sequencerClient,
                            const std::string& port, const std::string& shownDevice = {})
{
    // With device "Pad 32", direction "capture_0", client 20 and port "Pad 32 MIDI 1", this gives
    // "Midi-Bridge:Pad 32:(capture_0) Pad 32 MIDI 1" with the aliases
    // "alsa:seq:default:client_20:capture_0" and "Pad 32:Pad 32 MIDI 1".
    return {"Midi-Bridge:" + (shownDevice.empty() ? device : shownDevice) + ":(" + direction + ") " + port,
            {"alsa:seq:default:client_" + std::to_string(sequencerClient) + ":" + direction, device + ":" + port}};
}

// An empty device means the port must not be recognised as bridged. sequencerClient is empty when
// neither an alias nor the name gives the number.
struct BridgeCase {
    const char* what;
    JackPort port;
    std::optional<std::string> device;
    std::string devicePort;
    std::optional<unsigned> sequencerClient;
};

TEST(JackNames, BridgePortsNameTheDeviceBehindThem)
{
    // PipeWire ports get the client number only from their alsa:seq alias, while a2jmidid ports
    // carry it in brackets in the name.
    const BridgeCase cases[] = {
        {"PipeWire, with aliases", PipeWireBridgePort("Lumora", "capture_0", 24, "Lumora MIDI 1"), "Lumora",
         "Lumora MIDI 1", 24u},
        {"PipeWire, no aliases",
         {"Midi-Bridge:USB Audio Device:(playback_0) USB Audio Device MIDI 1", {}},
         "USB Audio Device",
         "USB Audio Device MIDI 1",
         std::nullopt},
        // A bridge that puts a number after the device: the alias says where its name ends.
        {"PipeWire, numbered", PipeWireBridgePort("Lumora", "capture_0", 28, "Lumora MIDI 1", "Lumora 1"), "Lumora",
         "Lumora MIDI 1", 28u},
        // A name that ends in a number of its own keeps it.
        {"PipeWire, name ends in a number", PipeWireBridgePort("Pad 32", "capture_0", 20, "Pad 32 MIDI 1"), "Pad 32",
         "Pad 32 MIDI 1", 20u},
        {"PipeWire, unconfirmed number",
         {"Midi-Bridge:Pad 32:(capture_0) Pad 32 MIDI 1", {"Other:Pad 32 MIDI 1"}},
         "Pad 32",
         "Pad 32 MIDI 1",
         std::nullopt},
        {"a2jmidid", {"a2j:Lumora [24] (capture): Lumora MIDI 1", {}}, "Lumora", "Lumora MIDI 1", 24u},
        {"a2jmidid, playback",
         {"a2j:USB Audio Device [32] (playback): USB Audio Device MIDI 1", {}},
         "USB Audio Device",
         "USB Audio Device MIDI 1",
         32u},
        {"ordinary client", {"Lumora:in", {"Lumora:in"}}, std::nullopt, "", std::nullopt},
        {"jackd's own ALSA ports",
         {"system:midi_capture_1", {"alsa_pcm:Lumora/midi_capture_1"}},
         std::nullopt,
         "",
         std::nullopt},
        {"bad direction number", {"Midi-Bridge:Lumora:(capture_x) Lumora MIDI 1", {}}, std::nullopt, "", std::nullopt},
        {"no port after the direction", {"Midi-Bridge:Lumora:(capture_0) ", {}}, std::nullopt, "", std::nullopt},
        {"no device", {"Midi-Bridge::(capture_0) Lumora MIDI 1", {}}, std::nullopt, "", std::nullopt},
        {"a2j, no client number", {"a2j:Lumora [] (capture): Lumora MIDI 1", {}}, std::nullopt, "", std::nullopt},
        {"no client part", {"Lumora", {}}, std::nullopt, "", std::nullopt},
    };
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<BridgedDevice> parsed = ParseBridgePort(c.port);
        // Parsing must succeed exactly when a device is expected; the field checks run only then.
        ASSERT_EQ(parsed.has_value(), c.device.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->device, *c.device);
        EXPECT_EQ(parsed->port, c.devicePort);
        EXPECT_EQ(parsed->sequencerClient, c.sequencerClient);
    }
}

TEST(JackNames, BridgedDevicesAreNamedLikeTheirCardsAndPortsOnlyWhenADeviceHasSeveral)
{
    // "Keys" has two ports on client 28. Each "Lumora" unit has one port, on client 24 and client
    // 32.
    const std::vector<DeviceEntry> entries = JackDeviceEntries({
        PipeWireBridgePort("Midi Through", "playback_0", 14, "Midi Through Port-0"),
        PipeWireBridgePort("Lumora", "playback_0", 24, "Lumora MIDI 1"),
        PipeWireBridgePort("Keys", "playback_0", 28, "Keys MIDI 1"),
        PipeWireBridgePort("Keys", "playback_1", 28, "Keys MIDI 2"),
        PipeWireBridgePort("Lumora", "playback_0", 32, "Lumora MIDI 1"), // a second unit of the same name
        {"synth:midi in", {}},
    });
    std::vector<std::string> names;
    for (const DeviceEntry& entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (Names{"Midi Through", "Lumora", "Keys MIDI 1", "Keys MIDI 2", "Lumora", "synth"}));
    // The key stays the full bridge port name. Both "Lumora" entries share one shown name, so the
    // list numbering below tells them apart.
    EXPECT_EQ(entries[1].key, "Midi-Bridge:Lumora:(playback_0) Lumora MIDI 1");
    // The list numbers the second unit as a second copy of the updater expects.
    EXPECT_EQ(MakeDeviceNames(names)[4], "Lumora (2)");
}

} // namespace
} // namespace dravo::winmm
