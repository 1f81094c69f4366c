// The index chosen from an earlier listing, checked at Execute against the
// devices as the platform lists them now.
#include "app/ports/port_recheck.h"
#include "platform/winmm/calls/backend_select.h"
#include "tests/support/winmm_fake/fake_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo {
namespace {

TEST(PortRecheck, IndexIsKeptMovedWithItsNameOrDropped)
{
    struct Case {
        const char* what;
        std::int32_t listed;
        std::vector<std::string> now;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"still there", 1, {"Synth", "Lumora"}, 1},
        {"moved down by a device plugged in before it", 0, {"Synth", "Lumora"}, 1},
        {"moved up by a device unplugged before it", 2, {"Lumora", "Synth"}, 0},
        {"index now past the list's end", 5, {"Lumora"}, 0},
        {"gone", 0, {"Synth", "Piano"}, -1},
        {"another device at the index, the name twice elsewhere", 0, {"Synth", "Lumora", "Lumora"}, -1},
        {"a longer name is not the same", 0, {"Lumora (2)"}, -1},
        {"nothing listed", 0, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndexNow(c.listed, "Lumora", c.now), c.expected) << c.what;
}

class PortRecheckOnDevices : public testing::Test {
protected:
    void SetUp() override { winmm::UseBackends({&m_fake}); }
    void TearDown() override { winmm::ResetBackends(); }

    winmm::FakeBackend m_fake;
};

// The unit is unplugged and plugged in again between the listing and
// Execute, and comes back behind another device: the chosen name is found at
// its new index for both directions.
TEST_F(PortRecheckOnDevices, ReplugBetweenListingAndExecuteFindsTheUnitAtItsNewIndex)
{
    m_fake.AddLoopback("Lumora");
    m_fake.AddLoopback("Synth");
    // Listed: Lumora 0, Synth 1; the user keeps the pre-selected Lumora.
    const RecheckedPorts before = RecheckChoice(0, "Lumora", 0, "Lumora");
    EXPECT_EQ(before.out, 0);
    EXPECT_EQ(before.in, 0);
    EXPECT_FALSE(before.moved);

    m_fake.Remove("Lumora");
    m_fake.AddLoopback("Lumora");
    const RecheckedPorts after = RecheckChoice(0, "Lumora", 0, "Lumora");
    EXPECT_EQ(after.out, 1);
    EXPECT_EQ(after.in, 1);
    EXPECT_TRUE(after.moved);

    m_fake.Remove("Lumora");
    const RecheckedPorts gone = RecheckChoice(0, "Lumora", 0, "Lumora");
    EXPECT_EQ(gone.out, -1);
    EXPECT_EQ(gone.in, -1);
    EXPECT_TRUE(gone.moved);
}

TEST_F(PortRecheckOnDevices, NoSelectionStaysNoSelection)
{
    m_fake.AddLoopback("Lumora");
    const RecheckedPorts rechecked = RecheckChoice(-1, "", -1, "");
    EXPECT_EQ(rechecked.out, -1);
    EXPECT_EQ(rechecked.in, -1);
    EXPECT_FALSE(rechecked.moved);
}

} // namespace
} // namespace dravo
