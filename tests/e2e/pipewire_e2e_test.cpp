// Whole updates through PipeWire's JACK: lumora-sim and the terminal front end
// both run under `pw-jack -p QUANTUM` on the private PipeWire daemon that
// scripts/with-services.sh starts (it exports PIPEWIRE_RUNTIME_DIR). Each run
// ends in completion and the unit's flash equal to the images; the busy runs
// keep both cores loaded with burner processes for the whole update.
#include "tests/e2e/flash_check.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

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
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

class PipeWireEndToEnd : public testing::TestWithParam<PipeWireRun> {
protected:
    void SetUp() override
    {
        if (std::getenv("PIPEWIRE_RUNTIME_DIR") == nullptr || !OnPath("pw-jack"))
            GTEST_SKIP() << "needs pw-jack and a PipeWire daemon in PIPEWIRE_RUNTIME_DIR "
                            "(scripts/with-services.sh starts one)";
        m_folder = MakeTempFolder(testing::TempDir(), "lumora-pw");
        ASSERT_FALSE(m_folder.empty()) << "no folder under " << testing::TempDir();
        m_dump = m_folder + "/flash.bin";
        m_simOutput = m_folder + "/sim.txt";
    }

    void TearDown() override
    {
        m_burners.clear(); // each one stopped by its PID
        m_sim.Stop();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    std::vector<std::string> UnderPipeWire(std::vector<std::string> argv) const
    {
        std::vector<std::string> full{"pw-jack", "-p", std::to_string(GetParam().quantum)};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    void StartUnit()
    {
        ASSERT_TRUE(m_sim.Start(UnderPipeWire({LUMORA_SIM_PATH, "--dump", m_dump, "--exit-after-finish"}),
                                m_simOutput, {PIPEWIRE_SERVER}));
        const auto deadline = std::chrono::steady_clock::now() + READY_LIMIT;
        while (ReadTextFile(m_simOutput).find("ready") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadTextFile(m_simOutput);
            ASSERT_FALSE(m_sim.WaitForExit(0ms).has_value()) << ReadTextFile(m_simOutput);
            std::this_thread::sleep_for(20ms);
        }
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
    CChildProcess m_sim;
    std::string m_folder;
    std::string m_dump;
    std::string m_simOutput;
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
    EXPECT_EQ(code, std::optional<int>(0)) << printed << ReadTextFile(m_simOutput);
    EXPECT_NE(printed.find("MIDI IN  Lumora\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MIDI OUT Lumora\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Version update completed."), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;

    // The unit ends by itself once its answer to the finish message is out; when
    // it does not, stopping it still prints what it received.
    std::optional<int> simCode = m_sim.WaitForExit(EXIT_LIMIT);
    EXPECT_EQ(simCode, std::optional<int>(0)) << "the unit did not end by itself";
    if (!simCode)
        m_sim.Stop();
    const std::string summary = ReadTextFile(m_simOutput);
    std::printf("%s", summary.c_str());
    // A write lost on the way is sent again, so more than 942 may arrive.
    EXPECT_GE(SummaryCount(summary, "writes").value_or(0), 942u) << summary;
    EXPECT_EQ(SummaryCount(summary, "finishes"), std::optional<std::uint32_t>(1)) << summary;
    EXPECT_EQ(SummaryCount(summary, "malformed"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_EQ(SummaryCount(summary, "dropped-bytes"), std::optional<std::uint32_t>(0)) << summary;
    EXPECT_TRUE(FlashHoldsTheImages(ReadFlashDump(m_dump)));
}

INSTANTIATE_TEST_SUITE_P(Quanta, PipeWireEndToEnd,
                         testing::Values(PipeWireRun{64, false}, PipeWireRun{256, false}, PipeWireRun{1024, false},
                                         PipeWireRun{64, true}, PipeWireRun{256, true}, PipeWireRun{1024, true}),
                         RunName);

} // namespace
} // namespace dravo::test
