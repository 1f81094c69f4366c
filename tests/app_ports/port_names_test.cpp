// The port lists as every front end reads them: the names in device order, and
// what reading them costs the MIDI services, counted through the in-memory backend.
#include "app/ports/port_names.h"
#include "app/ports/port_recheck.h"
#include "platform/api/winapi.h"
#include "platform/winmm/calls/backend_select.h"
#include "tests/support/winmm_fake/fake_backend.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dravo {
namespace {

using winmm::Direction;

class PortNamesOnDevices : public testing::Test {
protected:
    void SetUp() override { winmm::UseBackends({&m_fake, &m_second}); }
    void TearDown() override { winmm::ResetBackends(); }

    // Listings since the last call, of each backend, outputs then inputs.
    std::vector<std::size_t> NewListings()
    {
        std::vector<std::size_t> now{m_fake.Listings(Direction::Output), m_second.Listings(Direction::Output),
                                     m_fake.Listings(Direction::Input), m_second.Listings(Direction::Input)};
        std::vector<std::size_t> since(now.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            since[i] = now[i] - m_seen[i];
        m_seen = now;
        return since;
    }

    winmm::FakeBackend m_fake;
    winmm::FakeBackend m_second;
    std::vector<std::size_t> m_seen = std::vector<std::size_t>(4, 0);
};

TEST_F(PortNamesOnDevices, EachListAsksEveryBackendOnceWhateverItHolds)
{
    struct Case {
        const char* what;
        std::vector<std::string> first;  // loopbacks of the first backend
        std::vector<std::string> second; // of the second
        std::vector<std::string> names;  // the list, both directions
    };
    const Case cases[] = {
        {"nothing there", {}, {}, {}},
        {"one unit", {"Lumora"}, {}, {"Lumora"}},
        {"devices of both, in backend order", {"Synth", "Lumora"}, {"Piano"}, {"Synth", "Lumora", "Piano"}},
        {"a repeated name numbered", {"Lumora", "Lumora"}, {"Lumora"}, {"Lumora", "Lumora (2)", "Lumora (3)"}},
    };
    for (const Case& c : cases) {
        m_fake.RemoveAll();
        m_second.RemoveAll();
        for (const std::string& name : c.first)
            m_fake.AddLoopback(name);
        for (const std::string& name : c.second)
            m_second.AddLoopback(name);
        NewListings();

        EXPECT_EQ(OutputPortNames(), c.names) << c.what;
        EXPECT_EQ(NewListings(), (std::vector<std::size_t>{1, 1, 0, 0})) << c.what;
        EXPECT_EQ(InputPortNames(), c.names) << c.what;
        EXPECT_EQ(NewListings(), (std::vector<std::size_t>{0, 0, 1, 1})) << c.what;
    }
}

// Execute's re-check reads each list once; a list not asked about costs nothing.
TEST_F(PortNamesOnDevices, RecheckAsksEveryBackendOncePerDirectionItChecks)
{
    struct Case {
        const char* what;
        std::int32_t out;
        std::int32_t in;
        std::vector<std::size_t> listings;
    };
    const Case cases[] = {
        {"both chosen", 0, 1, {1, 1, 1, 1}},
        {"no output chosen", -1, 1, {0, 0, 1, 1}},
        {"no input chosen", 0, -1, {1, 1, 0, 0}},
    };
    m_fake.AddLoopback("Synth");
    m_second.AddLoopback("Lumora");
    for (const Case& c : cases) {
        NewListings();
        const RecheckedPorts rechecked = RecheckChoice(c.out, c.out < 0 ? "" : "Synth", c.in, c.in < 0 ? "" : "Lumora");
        EXPECT_FALSE(rechecked.moved) << c.what;
        EXPECT_EQ(NewListings(), c.listings) << c.what;
    }
}

// A caps query names a device from the newest list, once per id; an id
// beyond it, or asked again, lists afresh, and so does the next count.
TEST_F(PortNamesOnDevices, CapsNameFromTheNewestListAndTheCountListsAfresh)
{
    const auto name = [](UINT id) {
        MIDIOUTCAPSA caps{};
        return midiOutGetDevCapsA(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR ? std::string(caps.szPname)
                                                                               : std::string("(none)");
    };
    m_fake.AddLoopback("Synth");
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    NewListings();
    EXPECT_EQ(name(0), "Synth");
    EXPECT_EQ(NewListings(), (std::vector<std::size_t>{0, 0, 0, 0}));

    m_second.AddLoopback("Lumora");
    EXPECT_EQ(name(1), "Lumora");
    EXPECT_EQ(NewListings(), (std::vector<std::size_t>{1, 1, 0, 0}));
    EXPECT_EQ(name(2), "(none)");

    m_fake.Remove("Synth");
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    EXPECT_EQ(name(0), "Lumora");
    EXPECT_EQ(name(1), "(none)");

    // Once an id's name has been given, asking it again sees the device there now.
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    EXPECT_EQ(name(0), "Lumora");
    m_second.RemoveAll();
    m_fake.AddLoopback("Piano");
    NewListings();
    EXPECT_EQ(name(0), "Piano");
    EXPECT_EQ(NewListings(), (std::vector<std::size_t>{1, 1, 0, 0}));
}

} // namespace
} // namespace dravo
