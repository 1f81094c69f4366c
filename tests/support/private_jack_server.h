// A jackd of a test's own (dummy driver, as the test command starts one), stopped by
// its PID, so a test can make the server go away under its clients.
//
// libjack keeps eight server slots per machine, and a slot whose server ended without
// unregistering (killed, or dead of SIGPIPE when a client left during its shutdown) is
// given back only to a server of the same name. So the names come from a small fixed
// set tried in order: the next run reclaims such a slot instead of the registry
// filling up for good.
#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <string_view>

namespace dravo::test {

class CPrivateJackServer {
public:
    // Tries "<stem>-0" .. "<stem>-7" until a server comes up under one of them (bounded).
    // jackd's output goes to logPath. The server is stopped when this ends.
    CPrivateJackServer(std::string_view stem, std::string logPath);

    bool ready() const { return m_server.Running(); }
    const std::string& name() const { return m_name; }
    // What the names tried printed, for a failure message.
    const std::string& attempts() const { return m_attempts; }

    // SIGTERM, up to 10 s for the server to end, then SIGKILL. True when it ended on SIGTERM.
    bool Stop();
    // SIGKILL: the server cannot unregister, as when a run is killed.
    void Kill();

private:
    enum class Outcome { Ready, NameTaken, Failed };
    Outcome TryName(const std::string& name);

    std::string m_logPath;
    std::string m_name;
    std::string m_attempts;
    CChildProcess m_server;
};

} // namespace dravo::test
