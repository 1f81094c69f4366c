#include "platform/winmm/core/device_names.h"
#include "platform/winmm/jack/jack_names.h"

#include <gtest/gtest.h>

namespace dravo::winmm {
namespace {

using Names = std::vector<std::string>;

TEST(DeviceNames, SecondAndLaterDuplicatesAreNumberedInListOrder)
{
    EXPECT_EQ(MakeDeviceNames({"Lumora", "Other", "Lumora", "Lumora"}),
              (Names{"Lumora", "Other", "Lumora (2)", "Lumora (3)"}));
}

TEST(DeviceNames, NumberingSkipsNamesAlreadyInTheList)
{
    EXPECT_EQ(MakeDeviceNames({"A", "A", "A (2)"}), (Names{"A", "A (3)", "A (2)"}));
    EXPECT_EQ(MakeDeviceNames({"A", "A (2)", "A"}), (Names{"A", "A (2)", "A (3)"}));
}

TEST(DeviceNames, LongNamesKeepThirtyOneBytes)
{
    const std::string exact(31, 'x');
    EXPECT_EQ(MakeDeviceNames({exact, exact + "yz"}), (Names{exact, std::string(27, 'x') + " (2)"}));
}

TEST(DeviceNames, NamesThatDifferOnlyPastTheLimitAreNumbered)
{
    const std::string stem(31, 's');
    const Names names = MakeDeviceNames({stem + "1", stem + "2"});
    EXPECT_EQ(names, (Names{stem, std::string(27, 's') + " (2)"}));
    for (const std::string& name : names)
        EXPECT_LE(name.size(), MAX_DEVICE_NAME);
}

TEST(DeviceNames, NeverCutsInsideAUtf8Character)
{
    // 29 ASCII bytes, then a two-byte character that would end at byte 31, then more.
    const std::string name = std::string(29, 'a') + "\xC3\xA9" + "\xC3\xA9";
    EXPECT_EQ(TrimDeviceName(name), std::string(29, 'a') + "\xC3\xA9");
    const std::string split = std::string(30, 'a') + "\xE2\x82\xAC"; // the euro sign would straddle byte 31
    EXPECT_EQ(TrimDeviceName(split), std::string(30, 'a'));
}

TEST(DeviceNames, StopsAtAnEmbeddedNul)
{
    EXPECT_EQ(TrimDeviceName(std::string("ab\0cd", 5)), "ab");
}

TEST(JackNames, ClientNameAloneUnlessTheClientHasSeveralPorts)
{
    const std::vector<DeviceEntry> entries =
        JackDeviceEntries({"Lumora:in", "system:midi_playback_1", "system:midi_playback_2", "synth:midi in"});
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Lumora");
    EXPECT_EQ(entries[1].name, "system:midi_playback_1");
    EXPECT_EQ(entries[2].name, "system:midi_playback_2");
    EXPECT_EQ(entries[3].name, "synth");
    EXPECT_EQ(entries[2].key, "system:midi_playback_2");
    EXPECT_EQ(entries[3].key, "synth:midi in");
}

} // namespace
} // namespace dravo::winmm
