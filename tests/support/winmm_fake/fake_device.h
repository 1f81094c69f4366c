// State shared by the fake backend and the drivers it opened; the drivers keep it
// alive, so a device may outlive the backend object.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::winmm {

struct FakeDevice {
    std::string name;
    std::string key;
    bool output = false;
    bool input = false;
    std::atomic<bool> removed{false};
    bool holdWrites = false;
    bool synchronous = false;
    std::size_t writesStarted = 0;
    std::size_t maxMessage = std::numeric_limits<std::size_t>::max();
    MMRESULT openResult = MMSYSERR_NOERROR; // what opening it returns
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<IInputSink*> openInputs;
};

struct FakeState {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<FakeDevice>> devices;
    unsigned nextKey = 1;
    std::array<std::size_t, 2> listings{}; // List calls: inputs, outputs
};

} // namespace dravo::winmm
