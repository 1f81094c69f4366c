// What every backend (ALSA rawmidi, JACK, the in-memory fake) gives the layer. The
// layer keeps the WinMM contract (headers, flags, queues, callbacks, threads); a
// backend only lists devices and moves bytes.
#pragma once

#include "platform/api/winapi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dravo::winmm {

enum class Direction { Output, Input };

// One device as its backend lists it: `name` is the backend's own name (the layer
// shortens and numbers names later); `key` finds the device again when it is opened.
struct DeviceEntry {
    std::string name;
    std::string key;
};

// Where an input driver hands the bytes it receives. Both calls are fit for a real-time
// thread: no lock, no allocation. Only one thread at a time calls PushBytes.
class IInputSink {
public:
    virtual void PushBytes(std::span<const std::uint8_t> bytes) noexcept = 0;
    virtual void DeviceLost() noexcept = 0;

protected:
    ~IInputSink() = default;
};

class IOutputDriver {
public:
    virtual ~IOutputDriver() = default;
    // Sends one message whole and returns once the device has taken every byte. Returns
    // early when `cancel` is true (looked at again after every WakeWriter) or the device
    // is lost. The layer never runs two Writes at once on one driver.
    virtual MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) = 0;
    virtual void WakeWriter() noexcept = 0;
    // Longest message the device takes as one piece.
    virtual std::size_t MaxMessageSize() const noexcept = 0;
    virtual bool Lost() const noexcept = 0;
    // True for a device whose midiOutLongMsg returns only once the message is
    // out (the USB-MIDI class driver's does); false when the call only queues it.
    virtual bool SendsSynchronously() const noexcept { return false; }
};

// An open input device; it pushes into its sink from opening until its destructor returns.
class IInputDriver {
public:
    virtual ~IInputDriver() = default;
};

class IBackend {
public:
    virtual ~IBackend() = default;
    // Devices in a stable order; empty when the backend's service is not there.
    virtual std::vector<DeviceEntry> List(Direction direction) = 0;
    virtual MMRESULT OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver) = 0;
    virtual MMRESULT OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver) = 0;
};

} // namespace dravo::winmm
