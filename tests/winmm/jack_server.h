// A private jackd started by a test (dummy driver, as the test command starts one),
// stopped by its PID, so a test can make the server die under the layer.
#pragma once

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dravo::winmm::test {

class PrivateJackServer {
public:
    explicit PrivateJackServer(std::string name)
        : m_name(std::move(name))
    {
        std::vector<std::string> args{"jackd", "--no-realtime", "--sync", "--port-max", "64", "-n", m_name,
                                      "-d",    "dummy",         "-r",     "48000",      "-p", "64"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // jackd's exit code says nothing; wait (bounded) until a client gets in.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_pid > 0 && !m_ready && std::chrono::steady_clock::now() < deadline) {
            jack_status_t status{};
            const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
            // libjack names a client's socket after the client alone: the probe must not
            // share its name with any server or other client on this machine.
            const std::string probeName = m_name + "-probe";
            if (jack_client_t* probe = jack_client_open(probeName.c_str(), options, &status, m_name.c_str())) {
                jack_client_close(probe);
                m_ready = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    ~PrivateJackServer() { Stop(); }
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    bool ready() const { return m_ready; }
    const std::string& name() const { return m_name; }

    // Ends the server under its clients. SIGTERM rather than SIGKILL: a killed jackd
    // leaves its 40 MB engine segment in /dev/shm until the next server starts.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    std::string m_name;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace dravo::winmm::test
