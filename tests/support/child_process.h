// A program the test starts and always stops again: SIGTERM, a bounded wait,
// SIGKILL as the last resort, and the child reaped in every case.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravo::test {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no slash) with `argv`, its
    // stdout and stderr going to `outputPath`; `environment` entries
    // ("NAME=value") are added to this process's environment or replace them.
    bool Start(const std::vector<std::string>& argv, const std::string& outputPath,
               const std::vector<std::string>& environment = {});
    bool Running() const { return m_pid > 0; }
    // The child's process id while it runs (not yet reaped), else -1.
    pid_t Pid() const { return m_pid; }

    // The exit code once the child has ended (128 + n for signal n); none when
    // it still runs after `limit`.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // SIGTERM, then up to `grace` for it to end, then SIGKILL. The exit code,
    // or none when it had to be killed (or was not running).
    std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    // Sends `signal` (a user's Ctrl-C is SIGINT) and returns at once; false
    // when the child is not running.
    bool Signal(int signal);
    // SIGKILL at once, so the child has no chance to clean up; then reaped.
    void Kill();

private:
    pid_t m_pid = -1;
};

std::string ReadTextFile(const std::string& path);

// A new empty folder under `parent` named `prefix` and six random characters;
// empty when none could be made.
std::string MakeTempFolder(const std::string& parent, const std::string& prefix);

// N of the first " key=N" in a program's output (the simulated unit's summary
// line), or none.
std::optional<std::uint32_t> SummaryCount(const std::string& output, const std::string& key);

} // namespace dravo::test
