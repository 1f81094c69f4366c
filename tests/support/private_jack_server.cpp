#include "tests/support/private_jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr int NAME_COUNT = 8; // libjack's number of server slots
constexpr auto START_LIMIT = 10s;
constexpr auto PROBE_LIMIT = 5s;
constexpr auto STOP_GRACE = 10s;

// Starts argv[0] from PATH with stdout and stderr to outputPath; -1 when it cannot.
pid_t Spawn(std::vector<std::string> args, const char* outputPath)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // No audio device is reserved for the dummy driver.
    std::vector<std::string> envTexts;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "JACK_NO_AUDIO_RESERVATION=", 26) != 0)
            envTexts.emplace_back(*entry);
    envTexts.emplace_back("JACK_NO_AUDIO_RESERVATION=1");
    std::vector<char*> envp;
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `limit` for the child to end; its raw status, or nothing if it still runs.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0)
            return -1; // not our child: nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void KillAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0); // SIGKILL cannot be caught: this returns
}

// jackd's exit code says nothing about readiness: a client getting in does.
bool ServerAnswers(const std::string& name)
{
    const pid_t probe = Spawn({"jack_lsp", "-s", name}, "/dev/null");
    if (probe <= 0)
        return false;
    const std::optional<int> status = WaitFor(probe, PROBE_LIMIT);
    if (!status) {
        KillAndReap(probe);
        return false;
    }
    return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

CPrivateJackServer::CPrivateJackServer(std::string_view stem, std::string logPath)
    : m_logPath(std::move(logPath))
{
    for (int index = 0; index < NAME_COUNT; ++index) {
        const std::string name = std::string(stem) + "-" + std::to_string(index);
        const Outcome outcome = TryName(name);
        if (outcome == Outcome::Ready) {
            m_name = name;
            return;
        }
        m_attempts += name + ": " + ReadText(m_logPath) + "\n";
        if (outcome == Outcome::Failed)
            return; // a server that hangs under one name would hang under the next as well
    }
}

CPrivateJackServer::~CPrivateJackServer()
{
    Stop();
}

CPrivateJackServer::Outcome CPrivateJackServer::TryName(const std::string& name)
{
    // A live server of this name would answer the probes below in our server's stead.
    if (ServerAnswers(name))
        return Outcome::NameTaken;
    const pid_t pid = Spawn({"jackd", "--no-realtime", "--sync", "--port-max", "64", "-n", name, "-d", "dummy", "-r",
                             "48000", "-p", "64"},
                            m_logPath.c_str());
    if (pid <= 0)
        return Outcome::Failed;
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        // A jackd that ended found the name held by a server that has just started, or
        // by a live process with a stale slot's PID, or no free slot.
        if (WaitFor(pid, 0ms))
            return Outcome::NameTaken;
        if (ServerAnswers(name) && !WaitFor(pid, 0ms)) {
            m_pid = pid;
            return Outcome::Ready;
        }
        std::this_thread::sleep_for(50ms);
    }
    KillAndReap(pid);
    return Outcome::Failed;
}

bool CPrivateJackServer::Stop()
{
    if (m_pid <= 0)
        return false;
    kill(m_pid, SIGTERM);
    const bool ended = WaitFor(m_pid, STOP_GRACE).has_value();
    if (!ended)
        KillAndReap(m_pid);
    m_pid = -1;
    return ended;
}

void CPrivateJackServer::Kill()
{
    if (m_pid <= 0)
        return;
    KillAndReap(m_pid);
    m_pid = -1;
}

} // namespace dravo::test
