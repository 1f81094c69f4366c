// A copy of the program started by a test, ended by the test: killed on
// destruction if it is still running, so a failing test leaves nothing behind.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts `exe` with its own folder as working folder; false when it cannot.
    bool Start(const std::string& exe);

    DWORD Id() const { return m_info.dwProcessId; }
    bool Running() const;
    // True when the process ended within `timeoutMs`; its exit code in `code`.
    bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr) const;
    void Kill();

private:
    PROCESS_INFORMATION m_info{};
};

// Sets an environment variable of this process (so of the copies it starts)
// for the lifetime of the object, then puts the old value back.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const std::string& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

std::string GetEnv(const char* name);

} // namespace wintest
