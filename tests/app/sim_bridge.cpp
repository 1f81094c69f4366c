#include "tests/app/sim_bridge.h"

#include <algorithm>
#include <chrono>

namespace dravo::test {

using namespace std::chrono_literals;

CSimBridge::CSimBridge(winmm::FakeBackend& fake, std::string outputName, std::string inputName, sim::UnitConfig config)
    : m_fake(fake)
    , m_outputName(std::move(outputName))
    , m_inputName(std::move(inputName))
    , m_unit(std::move(config))
    , m_thread([this](const std::stop_token& stop) { Run(stop); })
{
}

CSimBridge::~CSimBridge()
{
    m_thread.request_stop();
}

sim::SimRecord CSimBridge::Record() const
{
    std::lock_guard lock(m_unitMutex);
    return m_unit.Record();
}

std::vector<std::uint8_t> CSimBridge::Flash(std::uint32_t address, std::uint32_t length) const
{
    std::lock_guard lock(m_unitMutex);
    const auto flash = m_unit.Flash();
    if (std::uint64_t{address} + length > flash.size())
        return {};
    return {flash.begin() + address, flash.begin() + address + length};
}

void CSimBridge::Run(const std::stop_token& stop)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    std::vector<std::vector<std::uint8_t>> answers;
    while (!stop.stop_requested()) {
        // Wakes on the next write, or now and then for answers that come later.
        std::vector<std::vector<std::uint8_t>> written;
        if (m_fake.WaitForWritesStarted(m_outputName, seen + 1, 5ms)) {
            written = m_fake.Written(m_outputName);
            // A write that has begun but is held back is not there yet.
            if (written.size() <= seen)
                std::this_thread::sleep_for(1ms);
        }
        const auto now = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        {
            std::lock_guard lock(m_unitMutex);
            for (std::size_t i = seen; i < written.size(); ++i)
                m_unit.Receive(written[i], now);
            seen = std::max(seen, written.size());
            std::vector<std::uint8_t> answer;
            while (m_unit.PopDue(now, answer))
                answers.push_back(answer);
        }
        // An input that is not open drops the answer, as a cable to a closed port would.
        for (const std::vector<std::uint8_t>& answer : answers)
            m_fake.Inject(m_inputName, answer);
        answers.clear();
    }
}

} // namespace dravo::test
