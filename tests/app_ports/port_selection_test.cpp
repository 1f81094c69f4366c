// Pre-selection of the unit's ports and the instance title.
#include "app/ports/port_selection.h"
#include "app/product/product_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo {
namespace {

// "USB オーディオ デバイス" in code page 932, byte for byte.
const std::string SJIS_NAME{
    "\x55\x53\x42\x20\x83\x49\x81\x5B\x83\x66\x83\x42\x83\x49\x20\x83\x66\x83\x6F\x83\x43\x83\x58", 23};
// The same name in UTF-8: what a layer that converted names would show.
const std::string UTF8_NAME{"USB \xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xAA "
                            "\xE3\x83\x87\xE3\x83\x90\xE3\x82\xA4\xE3\x82\xB9"};

// One row: the listed device names in device order, the instance being pre-selected for, and the
// index expected, -1 when nothing matches.
struct SelectionCase {
    const char* what;
    std::vector<std::string> names;
    int instance;
    std::int32_t expected;
};

class PortSelection : public testing::TestWithParam<SelectionCase> {};

// Matching is byte-exact and case-sensitive, nothing is trimmed, and when several names match the
// highest index is returned, e.g. matches at 0 and 2 give 2.
TEST_P(PortSelection, PicksTheLastMatchingName)
{
    const SelectionCase& c = GetParam();
    EXPECT_EQ(SelectPort(c.names, c.instance), c.expected) << c.what;
}

// Instance 1 takes only the bare candidate names; instance n above 1 takes "name (n)", the Windows
// form "n- name" or the JACK form with n-1 in two digits after a hyphen. For instance 4, a row of
// "(3)", "(4)", "(40)" and an unspaced "(4)" matches only index 1; for instance 12, the "-11" name
// at index 0 matches. A code-page name cut to 22 of its 23 bytes, or given as UTF-8, is not the
// device's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortSelection,
    testing::Values(
        SelectionCase{"last match wins", {"USB Audio Device", "Lumora"}, 1, 1},
        SelectionCase{"last match wins over an earlier one", {"Lumora", "Other", "USB Audio Device", "Synth"}, 1, 2},
        SelectionCase{"the same name twice", {"Lumora", "Lumora"}, 1, 1},
        SelectionCase{"case matters", {"lumora", "LUMORA", "usb audio device", "USB AUDIO DEVICE"}, 1, -1},
        SelectionCase{"nothing trimmed", {"Lumora ", " Lumora", "Lumora\n", "USB Audio Device "}, 1, -1},
        SelectionCase{"no devices", {}, 1, -1}, SelectionCase{"nothing matches", {"Synth", "Keyboard"}, 1, -1},
        SelectionCase{"instance 2 takes only the numbered name", {"Lumora", "Lumora (2)", "Synth"}, 2, 1},
        SelectionCase{"instance 1 ignores numbered names", {"Lumora (2)", "USB Audio Device (2)"}, 1, -1},
        SelectionCase{"instance 2 ignores plain names", {"Lumora", "USB Audio Device"}, 2, -1},
        SelectionCase{"instance 4", {"Lumora (3)", "USB Audio Device (4)", "Lumora (40)", "Lumora(4)"}, 4, 1},
        SelectionCase{"instance 20", {"Lumora (2)", "Lumora (20)"}, 20, 1},
        SelectionCase{"Shift-JIS name", {"Synth", SJIS_NAME}, 1, 1},
        SelectionCase{"Shift-JIS name numbered", {SJIS_NAME, SJIS_NAME + " (4)"}, 4, 1},
        SelectionCase{"UTF-8 form is not the device's name", {UTF8_NAME}, 1, -1},
        SelectionCase{"Shift-JIS name cut short", {SJIS_NAME.substr(0, 22)}, 1, -1},
        // Windows lists the second identical device as "2- name".
        SelectionCase{"Windows form for instance 2", {"USB Audio Device", "2- USB Audio Device", "Synth"}, 2, 1},
        SelectionCase{"Windows form is not instance 1's", {"2- Lumora", "3- Lumora"}, 1, -1},
        SelectionCase{"Windows form of another instance", {"2- Lumora", "USB Audio Device (2)"}, 3, -1},
        SelectionCase{"Windows form, instance 12", {"1- Lumora", "12- Lumora", "2- Lumora"}, 12, 1},
        SelectionCase{"Windows form exactly", {"2-Lumora", "2 - Lumora", "2- lumora", "2- Lumora (2)"}, 2, -1},
        SelectionCase{"Windows form of the Shift-JIS name", {"4- " + SJIS_NAME}, 4, 0},
        // A JACK server renames a second client "Lumora" to "Lumora-01".
        SelectionCase{"JACK form for instance 2", {"Lumora", "Lumora-01", "Lumora-02"}, 2, 1},
        SelectionCase{"JACK form for instance 3", {"Lumora-01", "Lumora-02"}, 3, 1},
        SelectionCase{"JACK form, instance 12", {"Lumora-11", "Lumora-12"}, 12, 0},
        SelectionCase{"JACK form is not instance 1's", {"Lumora-01", "Lumora-00"}, 1, -1},
        SelectionCase{"JACK form exactly", {"Lumora-1", "Lumora-001", "Lumora_01", "lumora-01"}, 2, -1}));

// The three candidates come in a fixed order, the code page 932 name first; above instance 1 each
// gets " (n)" appended, e.g. " (4)" for instance 4.
TEST(PortCandidates, AreTheThreeNamesNumberedForOtherInstances)
{
    const auto one = PortCandidates(1);
    EXPECT_EQ(one[0], SJIS_NAME);
    EXPECT_EQ(one[1], "USB Audio Device");
    EXPECT_EQ(one[2], "Lumora");

    const auto four = PortCandidates(4);
    EXPECT_EQ(four[0], SJIS_NAME + " (4)");
    EXPECT_EQ(four[1], "USB Audio Device (4)");
    EXPECT_EQ(four[2], "Lumora (4)");
}

// The first instance's title is bare; every later one appends " (n)", so instance 20 ends in "
// (20)".
TEST(InstanceTitle, NumbersEveryInstanceButTheFirst)
{
    EXPECT_EQ(InstanceTitle(1), "Kivo Pelrix System v1.21 Updater");
    EXPECT_EQ(InstanceTitle(2), "Kivo Pelrix System v1.21 Updater (2)");
    EXPECT_EQ(InstanceTitle(4), "Kivo Pelrix System v1.21 Updater (4)");
    EXPECT_EQ(InstanceTitle(20), "Kivo Pelrix System v1.21 Updater (20)");
}

} // namespace
} // namespace dravo
