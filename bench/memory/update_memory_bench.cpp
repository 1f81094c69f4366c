// Resident anonymous memory (RssAnon) of lumora-updater-cli while it runs a
// whole update against lumora-sim over JACK. Pages a program only reserves do
// not count, pages it writes do: this is the memory an update really costs.
// Three runs, each sampled every few ms until the program ends:
//   --list: the JACK client up and the device list read, no port session;
//   the unit refuses: the session made, ports open, identity and mode asked;
//   a whole update.
// Goal: the update's peak under 1 MB above the program with its ports open.
// What the session fills when it is made shows in the second run, above --list.
// Needs the JACK server named by JACK_DEFAULT_SERVER (scripts/with-services.sh).
#include "bench/memory/rss_sampler.h"
#include "tests/support/child_process.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using dravo::test::CChildProcess;

constexpr auto PORTS_LIMIT = 10s;
constexpr auto UPDATE_LIMIT = 240s;
constexpr auto SAMPLE_PERIOD = 2ms;
constexpr std::uint64_t GOAL_BYTES = 1000000;

struct Run {
    bool ok = false;
    std::uint64_t peakKiB = 0;
    std::uint64_t samples = 0;
    double seconds = 0;
};

bool UnitPortsVisible()
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("memory-bench-probe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    const bool visible = jack_port_by_name(client, "Lumora:in") != nullptr &&
                         jack_port_by_name(client, "Lumora:out") != nullptr;
    jack_client_close(client);
    return visible;
}

bool WaitForUnit(CChildProcess& sim)
{
    const auto deadline = std::chrono::steady_clock::now() + PORTS_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (UnitPortsVisible())
            return true;
        if (sim.WaitForExit(0ms))
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// One run of the terminal front end with `cliOptions` against a unit started
// with `unitOptions`; its RssAnon sampled until it ends. `expectedCode` and
// `expectedText` check that the run was the one meant.
Run Measure(const std::string& folder, const std::vector<std::string>& unitOptions,
            const std::vector<std::string>& cliOptions, int expectedCode, const std::string& expectedText)
{
    Run run;
    CChildProcess sim;
    std::vector<std::string> simArgs{LUMORA_SIM_PATH};
    simArgs.insert(simArgs.end(), unitOptions.begin(), unitOptions.end());
    if (!sim.Start(simArgs, folder + "/sim.txt") || !WaitForUnit(sim)) {
        std::fprintf(stderr, "lumora-sim did not come up:\n%s\n",
                     dravo::test::ReadTextFile(folder + "/sim.txt").c_str());
        return run;
    }

    CChildProcess cli;
    const std::string output = folder + "/cli.txt";
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> cliArgs{LUMORA_CLI_PATH};
    cliArgs.insert(cliArgs.end(), cliOptions.begin(), cliOptions.end());
    if (!cli.Start(cliArgs, output)) {
        std::fprintf(stderr, "lumora-updater-cli did not start\n");
        return run;
    }
    std::optional<int> code;
    while (!code && std::chrono::steady_clock::now() - start < UPDATE_LIMIT) {
        if (const auto kib = dravo::bench::RssAnonKiB(cli.Pid())) {
            run.peakKiB = std::max(run.peakKiB, *kib);
            ++run.samples;
        }
        code = cli.WaitForExit(SAMPLE_PERIOD);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sim.Stop();
    const std::string printed = dravo::test::ReadTextFile(output);
    run.ok = code == expectedCode && printed.find(expectedText) != std::string::npos && run.samples > 0;
    if (!run.ok)
        std::fprintf(stderr, "unexpected run (exit %d, %llu samples):\n%s\n", code.value_or(-1),
                     static_cast<unsigned long long>(run.samples), printed.c_str());
    return run;
}

} // namespace

int main()
{
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
        std::fprintf(stderr,
                     "needs a JACK server named in JACK_DEFAULT_SERVER: "
                     "bash scripts/with-services.sh %s\n",
                     LUMORA_CLI_PATH);
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "lumora-memory-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 2;

    const std::vector<std::string> ports{"--in", "Lumora", "--out", "Lumora"};
    const Run listed = Measure(folder, {}, {"--list"}, 0, "Lumora");
    const Run refused = Measure(folder, {"--not-in-update-mode"}, ports, 1, "Please set the Version update mode.");
    const Run update = Measure(folder, {"--exit-after-finish"}, ports, 0, "Version update completed.");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!listed.ok || !refused.ok || !update.ok)
        return 1;

    const auto above = [](const Run& run, const Run& base) {
        return run.peakKiB > base.peakKiB ? run.peakKiB - base.peakKiB : 0;
    };
    const auto show = [](const char* what, const Run& run) {
        std::printf("  %-26s %6llu KiB (%llu samples, %.1f s)\n", what, static_cast<unsigned long long>(run.peakKiB),
                    static_cast<unsigned long long>(run.samples), run.seconds);
    };
    std::printf("RssAnon of lumora-updater-cli, peak of samples every %lld ms:\n",
                static_cast<long long>(SAMPLE_PERIOD.count()));
    show("--list:", listed);
    show("ports open, unit refuses:", refused);
    show("whole update:", update);
    std::printf("  session and open ports above --list: %llu KiB\n",
                static_cast<unsigned long long>(above(refused, listed)));
    const std::uint64_t costKiB = above(update, refused);
    std::printf("  update above the program with its ports open: %llu KiB = %llu bytes (goal: under %llu)\n",
                static_cast<unsigned long long>(costKiB), static_cast<unsigned long long>(costKiB * 1024),
                static_cast<unsigned long long>(GOAL_BYTES));
    return costKiB * 1024 < GOAL_BYTES ? 0 : 1;
}
