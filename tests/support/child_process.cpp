/*
 * Starts a helper program with posix_spawnp, sends its output to a file and gives it the current
 * environment merged with overrides, then tracks its pid so the test can wait for it, signal it,
 * stop it or kill it. m_pid > 0 means a child that was started and not yet reaped, and every path
 * that reaps it sets m_pid back to -1. Other helpers make temporary folders, read a counter from
 * program output and read whole files.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace dravo::test {

CChildProcess::~CChildProcess()
{
    // Blocks for up to Stop's default grace while a child still runs, so a test never leaves a
    // process behind.
    Stop();
}

namespace {

// Keeps each current entry whose name, the text before '=', matches no override, then appends the
// overrides. For example, an override "PATH=/x" drops the inherited PATH.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const std::string_view name = current.substr(0, current.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
            return std::string_view(o).substr(0, o.find('=')) == name;
        });
        if (!replaced)
            merged.emplace_back(current);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers point into `texts`, so `texts` must outlive them and must not be resized. The
// trailing nullptr ends the list as exec-style calls require.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputPath,
                          const std::vector<std::string>& environment)
{
    // A second Start while a child is still tracked is refused, and so is an empty argv, because
    // args[0] names the program.
    if (m_pid > 0 || argv.empty())
        return false;
    std::vector<std::string> argTexts = argv;
    std::vector<std::string> envTexts = MergedEnvironment(environment);
    std::vector<char*> args = Pointers(argTexts);
    std::vector<char*> env = Pointers(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout is opened (created or truncated) on outputPath. Stderr is then
    // duplicated from it, so both streams go to the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno. On failure m_pid stays -1.
    const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;
    m_pid = pid;
    return true;
}

std::optional<int> CChildProcess::WaitForExit(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WNOHANG makes this a poll: it returns 0 while the child still runs.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // A death by signal n is reported as 128 + n; SIGTERM (15), for example, gives 143.
            return 128 + WTERMSIG(status);
        }
        if (done < 0) {
            m_pid = -1; // not our child any more: nothing left to reap
            return std::nullopt;
        }
        // The deadline is checked only after a poll, so a limit of zero still checks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> CChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return std::nullopt;
    kill(m_pid, SIGTERM);
    if (const std::optional<int> code = WaitForExit(grace))
        return code;
    Kill();
    return std::nullopt;
}

bool CChildProcess::Signal(int signal)
{
    return m_pid > 0 && kill(m_pid, signal) == 0;
}

void CChildProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0); // SIGKILL cannot be caught: this returns
    m_pid = -1;
}

std::string MakeTempFolder(const std::string& parent, const std::string& prefix)
{
    // mkdtemp replaces the six trailing X characters in place. `parent` is joined as given, so it
    // needs its own trailing separator.
    const std::string pattern = parent + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

std::optional<std::uint32_t> SummaryCount(const std::string& output, const std::string& key)
{
    // Only the first " key=N" counts, and the space before the key is required.
    const std::regex pattern(" " + key + "=([0-9]+)");
    std::smatch match;
    if (!std::regex_search(output, match, pattern))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(match[1].str()));
}

std::string ReadTextFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace dravo::test
