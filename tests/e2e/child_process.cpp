/*
 * Starts a program with its standard output and standard error sent into one file, waits for it,
 * and reaps it. Start, WaitForExit and Stop share m_pid, which is positive only while a started
 * child has not yet been reaped. It goes back to -1 once the child is reaped or waitpid fails, and
 * until then a second Start is refused. The destructor calls Stop, so a child still running when
 * the object ends is terminated and reaped.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace dravo::test {

CChildProcess::~CChildProcess()
{
    Stop();
}

bool CChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputPath)
{
    if (m_pid > 0 || argv.empty())
        return false;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error becomes a copy of the descriptor just opened, so both streams share one file
    // offset and their lines interleave instead of overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] is used as the path of
    // the program.
    const int result = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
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
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // A child ended by a signal is reported the way a shell reports it: 128 plus the
            // signal number, so SIGKILL (9) gives 137.
            return 128 + WTERMSIG(status);
        }
        if (done < 0) {
            m_pid = -1; // not our child any more: nothing left to reap
            return std::nullopt;
        }
        // A limit of 0 polls once and returns at once.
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
    // If the grace period ran out and the child is still not reaped, SIGKILL ends it. A Stop that
    // has to kill the child returns nullopt rather than a status.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0); // SIGKILL cannot be caught: this returns
        m_pid = -1;
    }
    return std::nullopt;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string.
    text << file.rdbuf();
    return text.str();
}

} // namespace dravo::test
