// In-memory devices for tests: no server, no driver. A test adds devices by name,
// sees every message written to an output, holds writes back to catch a sender in
// the middle of one, feeds bytes into an input as if a device sent them, and removes
// a device to see what the layer does when one vanishes. A loopback joins an output
// and an input of one name like a cable.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dravo::winmm {

struct FakeState;

class FakeBackend final : public IBackend {
public:
    FakeBackend();
    ~FakeBackend() override;
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    void AddOutput(const std::string& name);
    void AddInput(const std::string& name);
    void AddLoopback(const std::string& name);
    // The device vanishes: open ones are lost, and it is no longer listed.
    void Remove(const std::string& name);
    void RemoveAll();

    // Every message written to the output, in order.
    std::vector<std::vector<std::uint8_t>> Written(const std::string& name) const;
    // While held, a write waits until released, cancelled or the device is lost.
    void HoldWrites(const std::string& name, bool hold);
    // midiOutLongMsg on the device returns only once the message is out.
    void SendSynchronously(const std::string& name, bool synchronous);
    // Waits (bounded) until `count` writes have begun on the output.
    bool WaitForWritesStarted(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) const;
    // Messages longer than this are refused (as a JACK port buffer would).
    void SetMaxMessageSize(const std::string& name, std::size_t bytes);
    // Opens of the device fail with `result` (MMSYSERR_ALLOCATED: another program
    // holds it) until set back to MMSYSERR_NOERROR.
    void SetOpenResult(const std::string& name, MMRESULT result);

    // As if the device sent these bytes: every open instance of the input gets them.
    // False when no instance is open.
    bool Inject(const std::string& name, std::span<const std::uint8_t> bytes);

    // How often the layer has asked for the devices of `direction`.
    std::size_t Listings(Direction direction) const;

    std::vector<DeviceEntry> List(Direction direction) override;
    MMRESULT OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver) override;
    MMRESULT OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver) override;

private:
    void Add(const std::string& name, bool output, bool input);
    std::shared_ptr<FakeState> m_state;
};

} // namespace dravo::winmm
