// A front end for tests: display operations that record what a window would
// show, and the shared port session they show. ShowError returns at once.
#pragma once

#include "app/session/port_session.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::test {

struct ShownRecord {
    std::vector<std::string> steps;
    std::vector<std::string> statuses;
    std::vector<int> errors;
    std::int32_t rangeLow = 0;
    std::int32_t rangeHigh = 100;
    std::int32_t position = 0;
    int idleCount = 0;
    bool executeEnabled = true;
    // At each OnPortsOpened: was the session busy, and did a worker run?
    std::vector<std::pair<bool, bool>> portsOpened;
};

class CRecordingSession final : public ISessionFront {
public:
    explicit CRecordingSession(CPortSession::WorkerBody body = &CPortSession::RunUpdateInRealTime)
        : m_ports(*this, body)
    {
    }

    CPortSession& Ports() { return m_ports; }

    void ShowStep(const char* text) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.steps.emplace_back(text);
    }
    void ShowStatus(const char* text) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.statuses.emplace_back(text);
    }
    void SetProgressRange(std::int32_t low, std::int32_t high) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.rangeLow = low;
        m_shown.rangeHigh = high;
    }
    void SetProgress(std::int32_t position) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.position = position;
    }
    void ShowError(int textId) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.errors.push_back(textId);
    }
    void ReturnToIdle() override
    {
        std::lock_guard lock(m_mutex);
        ++m_shown.idleCount;
    }
    void EnableExecute(bool on) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.executeEnabled = on;
    }

    ShownRecord Shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    void OnPortsOpened() override
    {
        const bool busy = m_ports.State().m_busy.load();
        const bool running = m_ports.WorkerRunning();
        std::lock_guard lock(m_mutex);
        m_shown.portsOpened.emplace_back(busy, running);
    }

private:
    mutable std::mutex m_mutex;
    ShownRecord m_shown;
    CPortSession m_ports; // last: the worker ends before what it shows goes
};

} // namespace dravo::test
