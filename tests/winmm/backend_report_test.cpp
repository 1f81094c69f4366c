// What the backends saw when no port is found: one line each, with what to do;
// and the table of backends the device lists and that report are made from.
#include "platform/winmm/backend_report.h"
#include "platform/winmm/backend_table.h"
#include "platform/winmm/calls/backend_select.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace dravo::winmm::test {
namespace {

// The cases show how the ALSA finding maps to a line: zero in the first field gives the no-card
// line, and zero in the second gives the no-MIDI line. A name in the third field gives the busy
// line, even when a device is counted. Otherwise the count in the second field is printed. Each
// line is compared whole, so any change of wording fails here.
TEST(BackendReport, EachFindingHasItsLine)
{
    // The line under test is built when the array is initialised, so a Describe call that throws
    // fails before the loop runs.
    struct Case {
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {DescribeAlsa({0, 0, {}}), "ALSA: no sound card (is the unit connected by USB and switched on?)"},
        {DescribeAlsa({2, 0, {}}), "ALSA: no MIDI devices (is the unit connected, switched on and in update mode?)"},
        {DescribeAlsa({1, 1, {"Lumora"}}),
         "ALSA: device busy: Lumora (another program holds it: close that program, or on a PipeWire desktop choose "
         "the unit's JACK port)"},
        {DescribeAlsa({2, 3, {}}), "ALSA: 3 MIDI device(s)"},
        {DescribeJack({false, 0}), "JACK: no server running (start one, or on a PipeWire desktop run through pw-jack)"},
        {DescribeJack({true, 0}),
         "JACK: server running, but no MIDI ports (start lumora-sim, or the bridge that offers the unit's ports)"},
        {DescribeJack({true, 4}), "JACK: 4 MIDI port(s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

// Sets an environment variable for one test and puts the old value back.
class CEnvironment {
public:
    // The old value is read before setenv overwrites it. A variable that was not set is kept as an
    // empty optional, so the destructor unsets it and does not leave an empty value behind.
    CEnvironment(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~CEnvironment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the old value a second time, over whatever the first restore had left.
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Needs no jackd: a server of a name nobody runs is not there.
TEST(BackendReport, ReportsTheChosenBackendsInOrder)
{
    // The process id makes the server name unique, so no running jackd matches it and the JACK
    // survey finds no server on any machine.
    const CEnvironment server("JACK_DEFAULT_SERVER", "no-such-server-" + std::to_string(getpid()));
    {
        // Each inner block restores UPDATER_MIDI_BACKENDS at its closing brace, before the next
        // block sets it again.
        const CEnvironment chosen("UPDATER_MIDI_BACKENDS", "jack");
        EXPECT_FALSE(SurveyJack().serverRunning);
        EXPECT_EQ(BackendReport(), std::vector<std::string>{DescribeJack({false, 0})});
    }
    {
        const CEnvironment chosen("UPDATER_MIDI_BACKENDS", "jack,alsa");
        const std::vector<std::string> lines = BackendReport();
        ASSERT_EQ(lines.size(), 2u);
        // Only the JACK prefix is checked. The ALSA line is compared with a fresh survey because
        // the sound cards differ from one machine to another.
        EXPECT_EQ(lines[0].rfind("JACK: ", 0), 0u);
        EXPECT_EQ(lines[1], DescribeAlsa(SurveyAlsa()));
    }
    {
        // With "none" no backend is chosen, but the report still gives one line, and that line
        // names the variable to set.
        const CEnvironment chosen("UPDATER_MIDI_BACKENDS", "none");
        ASSERT_EQ(BackendReport().size(), 1u);
        EXPECT_NE(BackendReport()[0].find("UPDATER_MIDI_BACKENDS"), std::string::npos);
    }
}

std::vector<std::string_view> Names(const std::vector<const BackendRow*>& rows)
{
    std::vector<std::string_view> names;
    for (const BackendRow* row : rows)
        names.push_back(row->name);
    return names;
}

// The cases cover these rules: order is kept, empty and unknown items are skipped, and duplicates
// are kept. Matching is case-sensitive and does not trim spaces, so "ALSA,Jack, jack" picks
// nothing.
TEST(BackendTable, AListNamesRowsInItsOwnOrderAndSkipsWhatNoRowIs)
{
    struct Case {
        std::string_view list;
        std::vector<std::string_view> rows;
    };
    const Case cases[] = {
        {"alsa,jack", {"alsa", "jack"}},
        {"jack,alsa", {"jack", "alsa"}},
        {"jack", {"jack"}},
        {"none", {}},
        {"", {}},
        {",alsa,,bogus,jack,", {"alsa", "jack"}},
        {"ALSA,Jack, jack", {}},
        {"jack,jack", {"jack", "jack"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(BackendsFromList(c.list)), c.rows) << c.list;
}

// Needs no jackd and no sound card: nothing is listed or opened, only chosen.
TEST(BackendTable, TheDefaultIsEveryRowInOrderAndTheDeviceListsUseTheChoice)
{
    std::vector<std::string_view> every;
    for (const BackendRow& row : BackendTable())
        every.push_back(row.name);
    EXPECT_EQ(every, (std::vector<std::string_view>{"alsa", "jack"}));
    {
        // The variable must be absent here, which CEnvironment cannot do because it only sets
        // values, so it is saved and restored by hand.
        const char* old = std::getenv("UPDATER_MIDI_BACKENDS");
        const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
        unsetenv("UPDATER_MIDI_BACKENDS");
        EXPECT_EQ(Names(ChosenBackends()), every);
        if (kept)
            setenv("UPDATER_MIDI_BACKENDS", kept->c_str(), 1);
    }
    const CEnvironment chosen("UPDATER_MIDI_BACKENDS", "jack");
    const std::vector<IBackend*> backends = DefaultBackends();
    ASSERT_EQ(backends.size(), 1u);
    // The addresses are compared, so "jack" must choose the object in the second table row itself
    // and not a copy of it.
    EXPECT_EQ(backends[0], &BackendTable()[1].get());
    EXPECT_NE(backends[0], &BackendTable()[0].get());
}

} // namespace
} // namespace dravo::winmm::test
