/*
 * Starts, watches and ends a child process, and sets an environment variable for a scope. Start
 * fills m_info through CreateProcessA. Running, WaitExit and Kill all work from its process
 * handle, and the destructor kills the process before closing both handles. CScopedEnv records
 * whether the variable existed and what it held before setting it, and its destructor puts that
 * state back.
 */
#include "tests/wine/app/child_process.h"

#include <vector>

namespace wintest {

CChildProcess::~CChildProcess()
{
    Kill();
    if (m_info.hProcess != nullptr)
        CloseHandle(m_info.hProcess);
    if (m_info.hThread != nullptr)
        CloseHandle(m_info.hThread);
}

bool CChildProcess::Start(const std::string& exe)
{
    // A second Start on the same object returns false, so the handles already in m_info are never
    // overwritten.
    if (m_info.hProcess != nullptr)
        return false;
    std::string folder = exe;
    const auto slash = folder.find_last_of("\\/");
    // For example, "C:\t\a.exe" runs in "C:\t", and a bare "a.exe" runs in ".".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    // CreateProcessA may write into the command line.
    std::vector<char> commandLine;
    const std::string quoted = "\"" + exe + "\"";
    commandLine.assign(quoted.begin(), quoted.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    return CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &m_info) != FALSE;
}

bool CChildProcess::Running() const
{
    return m_info.hProcess != nullptr && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

bool CChildProcess::WaitExit(DWORD timeoutMs, DWORD* code) const
{
    // A timeout, a failed wait or a process that was never started all return false, and `code` is
    // left untouched.
    if (m_info.hProcess == nullptr || WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (code != nullptr)
        GetExitCodeProcess(m_info.hProcess, code);
    return true;
}

void CChildProcess::Kill()
{
    if (!Running())
        return;
    TerminateProcess(m_info.hProcess, 99);
    // The wait lets the process finish ending before the destructor closes its handles.
    WaitForSingleObject(m_info.hProcess, 10000);
}

std::string GetEnv(const char* name)
{
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return {};
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    // If the variable grew between the two calls, the returned length is not below `needed`, and
    // an empty string comes back.
    value.resize(length < needed ? length : 0);
    return value;
}

CScopedEnv::CScopedEnv(const char* name, const std::string& value)
    : m_name(name)
{
    // Taken apart from GetEnv, because GetEnv returns "" both for an unset variable and for an
    // empty one.
    m_hadOld = GetEnvironmentVariableA(name, nullptr, 0) != 0;
    m_old = GetEnv(name);
    SetEnvironmentVariableA(name, value.c_str());
}

CScopedEnv::~CScopedEnv()
{
    // Passing nullptr deletes a variable that did not exist before.
    SetEnvironmentVariableA(m_name.c_str(), m_hadOld ? m_old.c_str() : nullptr);
}

} // namespace wintest
