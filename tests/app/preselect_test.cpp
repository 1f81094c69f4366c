// Filling the port lists and pre-selecting the unit's ports, as the window
// does it when it opens and on Rescan Device: device order kept, names byte
// for byte, the last match wins, case matters, copies from 2 on look for
// their own number, and a list without a match has no selection.
#include "res/resource.h"
#include "tests/app/window_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

// "USB Audio Device" in Japanese, in code page 932.
const std::string
    SJIS_NAME("\x55\x53\x42\x20\x83\x49\x81\x5B\x83\x66\x83\x42\x83\x49\x20\x83\x66\x83\x6F\x83\x43\x83\x58", 23);

struct PreselectCase {
    const char* name;
    int instance;
    std::vector<std::string> outputs; // device names in device order
    std::vector<std::string> inputs;
    int outSelected; // -1: no selection
    int inSelected;
    std::vector<std::string> outListed; // empty: as `outputs`
};

void PrintTo(const PreselectCase& row, std::ostream* os)
{
    *os << row.name;
}

std::vector<std::string> ListItems(CComboBox& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetLBText(i, text);
        items.push_back(text.str());
    }
    return items;
}

class Preselection : public WindowTest, public testing::WithParamInterface<PreselectCase> {};

TEST_P(Preselection, SelectsTheLastMatchingPortOfEachList)
{
    const PreselectCase& c = GetParam();
    for (const std::string& name : c.outputs)
        m_fake.AddOutput(name);
    for (const std::string& name : c.inputs)
        m_fake.AddInput(name);
    theApp.m_nInstance = c.instance;

    CWindowUnderTest window;
    std::vector<std::string> outItems;
    std::vector<std::string> inItems;
    int outSelected = -2;
    int inSelected = -2;
    RunWindow(window, [&] {
        outItems = ListItems(window.OutList());
        inItems = ListItems(window.InList());
        outSelected = window.OutList().GetCurSel();
        inSelected = window.InList().GetCurSel();
    });

    EXPECT_EQ(outItems, c.outListed.empty() ? c.outputs : c.outListed);
    EXPECT_EQ(inItems.size(), c.inputs.size());
    EXPECT_EQ(outSelected, c.outSelected);
    EXPECT_EQ(inSelected, c.inSelected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Preselection,
    testing::Values(
        PreselectCase{"LastMatchWins", 1, {"USB Audio Device", "Lumora"}, {"Lumora", "Synth"}, 1, 0, {}},
        PreselectCase{"ListsChooseIndependently", 1, {"Synth", "Piano"}, {"Piano", "USB Audio Device"}, -1, 1, {}},
        PreselectCase{
            "SecondCopyTakesItsNumberedPort", 2, {"Lumora", "Lumora (2)"}, {"Lumora (2)", "Lumora"}, 1, 0, {}},
        // Two devices of one name: the layer numbers the second, and copy 2 takes it.
        PreselectCase{"SameNamesAreNumberedInListOrder",
                      2,
                      {"Lumora", "Lumora"},
                      {"Lumora", "Lumora"},
                      1,
                      1,
                      {"Lumora", "Lumora (2)"}},
        PreselectCase{"FirstCopyIgnoresNumberedNames", 1, {"Lumora (2)"}, {"USB Audio Device (2)"}, -1, -1, {}},
        PreselectCase{"FourthCopyUsesNumberFour", 4, {"USB Audio Device (4)", "Lumora (3)"}, {"Lumora (4)"}, 0, 0, {}},
        PreselectCase{"CaseMatters", 1, {"lumora", "LUMORA", "usb audio device"}, {"USB AUDIO DEVICE"}, -1, -1, {}},
        PreselectCase{"ShiftJisNameByteForByte", 1, {"Synth", SJIS_NAME}, {SJIS_NAME}, 1, 0, {}},
        PreselectCase{"ShiftJisNameNumbered", 3, {SJIS_NAME + " (3)"}, {SJIS_NAME}, 0, -1, {}},
        PreselectCase{"NothingMatches", 1, {"Synth", "Piano"}, {}, -1, -1, {}}),
    [](const testing::TestParamInfo<PreselectCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, RescanRefillsTheListsAndSelectsAgain)
{
    m_fake.AddOutput("Synth");
    m_fake.AddInput("Synth");
    CWindowUnderTest window;
    int outBefore = -2;
    int inBefore = -2;
    std::vector<std::string> outAfter;
    std::vector<std::string> inAfter;
    int outSelected = -2;
    int inSelected = -2;
    RunWindow(window, [&] {
        outBefore = window.OutList().GetCurSel();
        inBefore = window.InList().GetCurSel();
        // The unit is plugged in while the window is open.
        m_fake.AddOutput("Lumora");
        m_fake.AddInput("Lumora");
        ASSERT_TRUE(afxtest::ClickButton(window, IDC_RESCAN_DEVICE));
        outAfter = ListItems(window.OutList());
        inAfter = ListItems(window.InList());
        outSelected = window.OutList().GetCurSel();
        inSelected = window.InList().GetCurSel();
    });
    EXPECT_EQ(outBefore, -1);
    EXPECT_EQ(inBefore, -1);
    EXPECT_EQ(outAfter, (std::vector<std::string>{"Synth", "Lumora"}));
    EXPECT_EQ(inAfter, (std::vector<std::string>{"Synth", "Lumora"}));
    EXPECT_EQ(outSelected, 1);
    EXPECT_EQ(inSelected, 1);
}

TEST_F(WindowTest, RescanDropsDevicesThatWentAway)
{
    m_fake.AddOutput("Synth");
    m_fake.AddOutput("Lumora");
    m_fake.AddInput("Lumora");
    CWindowUnderTest window;
    std::vector<std::string> outAfter;
    int outSelected = -2;
    int inSelected = -2;
    RunWindow(window, [&] {
        m_fake.Remove("Lumora");
        ASSERT_TRUE(afxtest::ClickButton(window, IDC_RESCAN_DEVICE));
        outAfter = ListItems(window.OutList());
        outSelected = window.OutList().GetCurSel();
        inSelected = window.InList().GetCurSel();
    });
    EXPECT_EQ(outAfter, std::vector<std::string>{"Synth"});
    EXPECT_EQ(outSelected, -1);
    EXPECT_EQ(inSelected, -1);
}

// A Rescan Device reads each list once: each backend is asked for its
// outputs once and for its inputs once, however many devices there are.
TEST_F(WindowTest, RescanAsksTheBackendOncePerList)
{
    struct Counts {
        std::size_t outputs;
        std::size_t inputs;
    };
    m_fake.AddLoopback("Synth");
    m_fake.AddLoopback("Piano");
    m_fake.AddLoopback("Lumora");
    CWindowUnderTest window;
    Counts rescan{99, 99};
    std::vector<std::string> outAfter;
    RunWindow(window, [&] {
        const Counts before{m_fake.Listings(winmm::Direction::Output), m_fake.Listings(winmm::Direction::Input)};
        ASSERT_TRUE(afxtest::ClickButton(window, IDC_RESCAN_DEVICE));
        rescan = {m_fake.Listings(winmm::Direction::Output) - before.outputs,
                  m_fake.Listings(winmm::Direction::Input) - before.inputs};
        outAfter = ListItems(window.OutList());
    });
    EXPECT_EQ(outAfter, (std::vector<std::string>{"Synth", "Piano", "Lumora"}));
    EXPECT_EQ(rescan.outputs, 1u);
    EXPECT_EQ(rescan.inputs, 1u);
}

} // namespace
} // namespace dravo::test
