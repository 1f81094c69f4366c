// Whole updates through PipeWire's JACK: lumora-sim and the terminal front end
// both run under `pw-jack -p QUANTUM` on the private PipeWire daemon that
// scripts/with-services.sh starts (it exports PIPEWIRE_RUNTIME_DIR). Each run
// ends in completion and the unit's flash equal to the images; the busy runs
// keep both cores loaded with burner processes for the whole update.
#include "tests/e2e/flash_check.h"
#include "tests/e2e/sim_units_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr auto READY_LIMIT = 20s;
// A paced update at quantum 1024 on a loaded machine: about 950 exchanges of
// two quanta (43 ms) each, plus the 50 ms tick, plus resends of lost writes.
constexpr auto UPDATE_LIMIT = 600s;
constexpr auto EXIT_LIMIT = 20s;
// PipeWire's JACK takes the server name as the name of the daemon's socket.
constexpr char PIPEWIRE_SERVER[] = "JACK_DEFAULT_SERVER=pipewire-0";
constexpr int BURNERS = 2;

struct PipeWireRun {
    int quantum;
    bool busy;
};

void PrintTo(const PipeWireRun& run, std::ostream* out)
{
    *out << "quantum " << run.quantum << (run.busy ? ", busy" : ", idle");
}

std::string RunName(const testing::TestParamInfo<PipeWireRun>& info)
{
    return "Quantum" + std::to_string(info.param.quantum) + (info.param.busy ? "Busy" : "Idle");
}

class PipeWireEndToEnd : public SimUnitsTest, public testing::WithParamInterface<PipeWireRun> {
protected:
    PipeWireEndToEnd()
        : SimUnitsTest(UnitServer::PipeWire, "lumora-pw")
    {
    }

    void TearDown() override
    {
        m_burners.clear(); // each one stopped by its PID
        SimUnitsTest::TearDown();
    }

    std::vector<std::string> UnderPipeWire(std::vector<std::string> argv) const
    {
        std::vector<std::string> full{"pw-jack", "-p", std::to_string(GetParam().quantum)};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    void StartUnit()
    {
        ASSERT_NO_FATAL_FAILURE(StartSim(1, UnderPipeWire(SimCommand(1, {"--exit-after-finish"})), {PIPEWIRE_SERVER}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(1, Clock::now() + READY_LIMIT));
    }

    void StartBurners()
    {
        for (int i = 0; i < BURNERS; ++i) {
            auto burner = std::make_unique<CChildProcess>();
            ASSERT_TRUE(burner->Start({"sh", "-c", "while :; do :; done"}, "/dev/null"));
            m_burners.push_back(std::move(burner));
        }
    }

    std::vector<std::unique_ptr<CChildProcess>> m_burners;
};

TEST_P(PipeWireEndToEnd, TerminalFrontEndCompletesAndTheFlashHoldsTheImages)
{
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    if (GetParam().busy) {
        ASSERT_NO_FATAL_FAILURE(StartBurners());
    }

    CChildProcess cli;
    const std::string output = m_folder + "/cli.txt";
    const auto start = std::chrono::steady_clock::now();
    // No names given: the pre-selection has to find the unit on PipeWire's JACK.
    ASSERT_TRUE(cli.Start(UnderPipeWire({LUMORA_CLI_PATH}), output, {PIPEWIRE_SERVER}));
    const std::optional<int> code = cli.WaitForExit(UPDATE_LIMIT);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_burners.clear();
    RecordProperty("update_seconds", std::to_string(seconds));
    std::printf("quantum %d%s: update ended after %.1f s\n", GetParam().quantum, GetParam().busy ? " (busy)" : "",
                seconds);

    const std::string printed = ReadTextFile(output);
    EXPECT_EQ(code, std::optional<int>(0)) << printed << UnitPrinted(1);
    EXPECT_NE(printed.find("MIDI IN  Lumora\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MIDI OUT Lumora\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Version update completed."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;

    // The unit ends by itself once its answer to the finish message is out; when
    // it does not, stopping it still prints what it received.
    std::optional<int> simCode = Unit(1).WaitForExit(EXIT_LIMIT);
    EXPECT_EQ(simCode, std::optional<int>(0)) << "the unit did not end by itself";
    if (!simCode)
        Unit(1).Stop();
    const std::string summary = UnitPrinted(1);
    std::printf("%s", summary.c_str());
    // A write lost on the way is sent again, so more than 942 may arrive.
    EXPECT_GE(SummaryCount(summary, "writes").value_or(0), 942u) << summary;
    EXPECT_EQ(SummaryCount(summary, "finishes"), std::optional<std::uint32_t>(1)) << summary;
    EXPECT_EQ(SummaryCount(summary, "malformed"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_EQ(SummaryCount(summary, "dropped-bytes"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_TRUE(UnitFlashHoldsTheImages(1));
}

INSTANTIATE_TEST_SUITE_P(Quanta, PipeWireEndToEnd,
                         testing::Values(PipeWireRun{64, false}, PipeWireRun{256, false}, PipeWireRun{1024, false},
                                         PipeWireRun{64, true}, PipeWireRun{256, true}, PipeWireRun{1024, true}),
                         RunName);

} // namespace
} // namespace dravo::test
