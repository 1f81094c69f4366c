// A simulated unit behind two in-memory MIDI devices: what the updater writes
// to the output device reaches the unit, and the unit's answers arrive at the
// input device, carried by a thread of the bridge in real time.
//
// The in-memory devices are found by name alone, so the output and the input
// need names of their own.
#pragma once

#include "tests/support/winmm_fake/fake_backend.h"
#include "sim/sim_unit.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravo::test {

class CSimBridge {
public:
    CSimBridge(winmm::FakeBackend& fake, std::string outputName, std::string inputName, sim::UnitConfig config = {});
    ~CSimBridge();
    CSimBridge(const CSimBridge&) = delete;
    CSimBridge& operator=(const CSimBridge&) = delete;

    sim::SimRecord Record() const;
    // The unit's flash from `address`, `length` bytes.
    std::vector<std::uint8_t> Flash(std::uint32_t address, std::uint32_t length) const;

private:
    void Run(const std::stop_token& stop);

    winmm::FakeBackend& m_fake;
    const std::string m_outputName;
    const std::string m_inputName;
    mutable std::mutex m_unitMutex;
    sim::CSimUnit m_unit;
    std::jthread m_thread; // last: it uses everything above
};

} // namespace dravo::test
