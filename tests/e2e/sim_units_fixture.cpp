/*
 * Runs lumora-sim units as child processes for end-to-end tests, each inside one temporary folder
 * per test. SetUp skips the test unless the chosen sound server is announced in the environment,
 * then makes the folder; every unit's flash dump, printed output and state records are named in it
 * by unit number. Units are numbered from 1 and made on first use by Unit(n), which StartSim, the
 * waits and UnitPrinted-based failure messages all go through, and TearDown stops each unit before
 * removing the folder.
 */
#include "tests/e2e/sim_units_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace dravo::test {

namespace {

using namespace std::chrono_literals;

// Splits PATH at each colon and asks whether any non-empty folder holds an executable of that
// name; "/usr/bin::/bin" checks /usr/bin and /bin and skips the empty entry between them.
bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        // After the last folder find gives npos, so rest becomes empty and the loop ends instead
        // of reading past the end.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

} // namespace

SimUnitsTest::SimUnitsTest(UnitServer server, std::string folderPrefix)
    : m_server(server)
    , m_folderPrefix(std::move(folderPrefix))
{
}

void SimUnitsTest::SetUp()
{
    switch (m_server) {
    case UnitServer::Jack:
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs a JACK server named in JACK_DEFAULT_SERVER (scripts/with-services.sh starts one)";
        break;
    case UnitServer::PipeWire:
        if (std::getenv("PIPEWIRE_RUNTIME_DIR") == nullptr || !OnPath("pw-jack"))
            GTEST_SKIP() << "needs pw-jack and a PipeWire daemon in PIPEWIRE_RUNTIME_DIR "
                            "(scripts/with-services.sh starts one)";
        break;
    }
    // Made only after the skip checks, so a skipped test leaves no folder behind.
    m_folder = MakeTempFolder(testing::TempDir(), m_folderPrefix);
    ASSERT_FALSE(m_folder.empty()) << "no folder under " << testing::TempDir();
}

void SimUnitsTest::TearDown()
{
    // The units are stopped before their folder, which holds their dumps and output, is removed.
    for (auto& unit : m_units)
        unit->Stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string SimUnitsTest::Dump(int n) const
{
    return m_folder + "/flash-" + std::to_string(n) + ".bin";
}

std::string SimUnitsTest::UnitOutput(int n) const
{
    return m_folder + "/sim-" + std::to_string(n) + ".txt";
}

CChildProcess& SimUnitsTest::Unit(int n)
{
    // Grows the list up to n, so Unit(3) on an empty fixture makes units 1 to 3; n of 0 makes at()
    // throw out_of_range.
    while (m_units.size() < static_cast<std::size_t>(n))
        m_units.push_back(std::make_unique<CChildProcess>());
    return *m_units.at(static_cast<std::size_t>(n - 1));
}

std::vector<std::string> SimUnitsTest::SimCommand(int n, const std::vector<std::string>& options) const
{
    // Each unit dumps to its own file in the folder, ahead of the caller's options.
    std::vector<std::string> argv{LUMORA_SIM_PATH, "--dump", Dump(n)};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

void SimUnitsTest::StartSim(int n, const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    ASSERT_TRUE(Unit(n).Start(argv, UnitOutput(n), environment)) << "unit " << n << ": " << argv.front();
}

void SimUnitsTest::WaitForUnit(int n, Clock::time_point deadline, const std::function<bool()>& ready,
                               const std::string& what)
{
    CChildProcess& unit = Unit(n);
    // Polls every 20 ms; readiness is checked before exit, so a unit that printed what is awaited
    // and then ended still counts as ready. FAIL returns from this function only.
    for (;;) {
        if (ready())
            return;
        if (const std::optional<int> code = unit.WaitForExit(0ms))
            FAIL() << "unit " << n << " ended with " << *code << " before " << what << ":\n" << UnitPrinted(n);
        if (Clock::now() > deadline)
            FAIL() << "unit " << n << ": no " << what << " within the limit:\n" << UnitPrinted(n);
        std::this_thread::sleep_for(20ms);
    }
}

void SimUnitsTest::WaitUntilReady(int n, Clock::time_point deadline)
{
    // Ready once "ready" appears anywhere in what the unit has printed.
    WaitForUnit(
        n, deadline, [&] { return UnitPrinted(n).find("ready") != std::string::npos; }, "its \"ready\" line");
}

testing::AssertionResult SimUnitsTest::UnitFlashHoldsTheImages(int n) const
{
    return FlashHoldsTheImages(ReadFlashDump(Dump(n))) << " (unit " << n << ", " << Dump(n) << ")";
}

std::string SimUnitsTest::StateHome() const
{
    // An environment entry for StartSim that puts state records under the test's folder, where
    // StateRecords reads them back.
    return "XDG_STATE_HOME=" + m_folder + "/state";
}

std::vector<std::string> SimUnitsTest::StateRecords() const
{
    std::vector<std::string> files;
    std::error_code ignored;
    // With the error_code overload a missing folder yields no entries rather than an exception;
    // the sort gives a stable order.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/state/lumora-updater", ignored))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace dravo::test
