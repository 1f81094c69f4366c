// The window program as a user meets it, each run in a copy of its own started
// offscreen on the in-memory MIDI devices: the time from start until the main
// window is first painted, and the CPU the open, idle window uses (its 50 ms
// timer runs the reply handler all the time), measured over a few seconds and
// scaled to a minute.
#include "tests/app/program_copy.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using dravo::test::CProgramCopy;

constexpr auto START_LIMIT = 60s;

// A lock folder for the copies' instance numbers, apart from any real copy's.
class CRuntimeFolder {
public:
    CRuntimeFolder()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "window-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) != nullptr)
            m_path = folder;
    }
    ~CRuntimeFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// User and system CPU time of a whole process (all its threads) so far.
std::chrono::nanoseconds ProcessCpu(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::chrono::nanoseconds(-1);
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return std::chrono::nanoseconds((utime + stime) * 1000000000ull / static_cast<unsigned long long>(ticks));
}

void BM_StartToWindowShown(benchmark::State& state)
{
    CRuntimeFolder folder;
    for (auto _ : state) {
        CProgramCopy copy(LUMORA_UPDATER_PROGRAM, folder.Path());
        const auto shown = copy.WaitFor("shown", START_LIMIT);
        const auto elapsed = CProgramCopy::Clock::now() - copy.Started();
        if (!shown) {
            state.SkipWithError("the window never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        copy.End();
    }
}
BENCHMARK(BM_StartToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleWindowCpuPerMinute(benchmark::State& state)
{
    const auto span = std::chrono::seconds(state.range(0));
    CRuntimeFolder folder;
    double cpuMsPerMinute = 0;
    for (auto _ : state) {
        CProgramCopy copy(LUMORA_UPDATER_PROGRAM, folder.Path());
        if (!copy.WaitFor("shown", START_LIMIT)) {
            state.SkipWithError("the window never showed");
            break;
        }
        // Start-up work is over before the measured span begins.
        std::this_thread::sleep_for(1s);
        const auto before = ProcessCpu(copy.Pid());
        std::this_thread::sleep_for(span);
        const auto after = ProcessCpu(copy.Pid());
        copy.End();
        const double used = std::chrono::duration<double, std::milli>(after - before).count();
        cpuMsPerMinute = used * 60.0 / std::chrono::duration<double>(span).count();
        state.SetIterationTime(std::chrono::duration<double>(span).count());
    }
    state.counters["cpu_ms_per_min"] = cpuMsPerMinute;
    state.counters["cpu_percent"] = cpuMsPerMinute / 600.0;
}
BENCHMARK(BM_IdleWindowCpuPerMinute)->Arg(30)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
