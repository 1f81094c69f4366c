// A copy of the real program for tests and benchmarks: started offscreen with no
// MIDI backend (so it lists no device), with its probe on (see app/main/probe.h), its lines
// read from a pipe with bounded waits, and ended by its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace dravo::test {

class CProgramCopy {
public:
    using Clock = std::chrono::steady_clock;

    // `runtimeFolder` becomes its $XDG_RUNTIME_DIR: where its instance locks go.
    CProgramCopy(const std::string& program, const std::string& runtimeFolder)
    {
        const std::vector<std::pair<std::string, std::string>> overrides{
            {"QT_QPA_PLATFORM", "offscreen"},
            {"UPDATER_MIDI_BACKENDS", "none"},
            {"LUMORA_UPDATER_PROBE", "1"},
            {"XDG_RUNTIME_DIR", runtimeFolder},
        };
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            bool replaced = false;
            for (const auto& [key, value] : overrides)
                replaced = replaced ||
                           (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == '=');
            if (!replaced)
                env.emplace_back(text);
        }
        for (const auto& [key, value] : overrides)
            env.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        m_started = Clock::now();
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~CProgramCopy()
    {
        End();
        if (m_out >= 0)
            close(m_out);
    }
    CProgramCopy(const CProgramCopy&) = delete;
    CProgramCopy& operator=(const CProgramCopy&) = delete;

    pid_t Pid() const { return m_pid; }
    Clock::time_point Started() const { return m_started; }

    // The rest of the first line that starts with `key` and a space (or is `key`),
    // reading on until it comes, the copy closes its output or the time is up.
    std::optional<std::string> WaitFor(std::string_view key, std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            for (; m_looked < m_lines.size(); ++m_looked) {
                const std::string& line = m_lines[m_looked];
                if (line == key)
                    return std::string();
                if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
                    return line.substr(key.size() + 1);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return std::nullopt;
        }
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Ends the copy as a session's end would (SIGTERM); SIGKILL if it lingers.
    // The system drops whatever the copy held.
    bool End()
    {
        if (m_pid <= 0)
            return true;
        kill(m_pid, SIGTERM);
        if (Reap(std::chrono::seconds(10)))
            return true;
        kill(m_pid, SIGKILL);
        return Reap(std::chrono::seconds(10));
    }

private:
    bool Reap(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    bool ReadSome(int timeoutMs)
    {
        pollfd ready{m_out, POLLIN, 0};
        if (m_out < 0 || poll(&ready, 1, timeoutMs) != 1)
            return false;
        char buffer[512];
        const ssize_t got = read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_partial.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    Clock::time_point m_started{};
    std::string m_partial;
    std::vector<std::string> m_lines;
    std::size_t m_looked = 0;
};

} // namespace dravo::test
