#include "tests/support/private_jack_server.h"

#include <chrono>
#include <thread>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

constexpr int NAME_COUNT = 8; // libjack's number of server slots
constexpr auto START_LIMIT = 10s;
constexpr auto PROBE_LIMIT = 5s;
constexpr auto STOP_GRACE = 10s;

// jackd's exit code says nothing about readiness: a client getting in does.
bool ServerAnswers(const std::string& name)
{
    CChildProcess probe;
    return probe.Start({"jack_lsp", "-s", name}, "/dev/null") &&
           probe.WaitForExit(PROBE_LIMIT) == std::optional<int>(0);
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
        m_attempts += name + ": " + ReadTextFile(m_logPath) + "\n";
        if (outcome == Outcome::Failed)
            return; // a server that hangs under one name would hang under the next as well
    }
}

CPrivateJackServer::Outcome CPrivateJackServer::TryName(const std::string& name)
{
    // A live server of this name would answer the probes below in our server's stead.
    if (ServerAnswers(name))
        return Outcome::NameTaken;
    // No audio device is reserved for the dummy driver.
    if (!m_server.Start({"jackd", "--no-realtime", "--sync", "--port-max", "64", "-n", name, "-d", "dummy", "-r",
                         "48000", "-p", "64"},
                        m_logPath, {"JACK_NO_AUDIO_RESERVATION=1"}))
        return Outcome::Failed;
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        // A jackd that ended found the name held by a server that has just started, or
        // by a live process with a stale slot's PID, or no free slot.
        if (!m_server.Running() || m_server.WaitForExit(0ms))
            return Outcome::NameTaken;
        if (ServerAnswers(name) && !m_server.WaitForExit(0ms))
            return Outcome::Ready;
        std::this_thread::sleep_for(50ms);
    }
    m_server.Kill();
    return Outcome::Failed;
}

bool CPrivateJackServer::Stop()
{
    return m_server.Stop(STOP_GRACE).has_value();
}

void CPrivateJackServer::Kill()
{
    m_server.Kill();
}

} // namespace dravo::test
