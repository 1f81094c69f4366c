// The simulated unit on a MIDI input and output device of our WinMM layer, with
// the updater's own ports (midi/): a USB gadget's own rawmidi side, so the unit
// stands where a real one would, behind the kernel's USB-MIDI driver. The gadget
// has no flow control toward this side: what is not read in time is lost, so
// input is taken continuously by the layer's reader thread into its large ring
// and every message is copied on at once. Answers go out on a sender thread of
// this class, one message at a time, in order.
#pragma once

#include "midi/dx_min.h"
#include "midi/dx_mout.h"
#include "platform/winmm/emulation/doorbell.h"
#include "sim/program/frames.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dravo::sim {

class CWinmmUnitPorts {
public:
    // Opens the input and the output device listed under exactly `device` and
    // starts input; null, with `error` set, when either is missing or refused.
    static std::unique_ptr<CWinmmUnitPorts> Open(const std::string& device, ByteRing& fromHost, ByteRing& toHost,
                                                 winmm::Doorbell& wakeup, std::string& error);
    ~CWinmmUnitPorts();
    CWinmmUnitPorts(const CWinmmUnitPorts&) = delete;
    CWinmmUnitPorts& operator=(const CWinmmUnitPorts&) = delete;

    // The device went away (the gadget unbound, its card removed).
    bool ServerGone() const { return m_in.DeviceLost() || m_out.DeviceLost(); }
    // Rounds of the sender thread so far: the drain after the last answer counts them.
    std::uint64_t Cycles() const { return m_cycles.load(); }
    bool Sending() const { return m_sending.load(); }
    // Received bytes dropped because the unit's ring was full.
    std::uint64_t DroppedBytes() const { return m_dropped.load(); }
    // Answers the device did not take within the send limit.
    std::uint64_t FailedSends() const { return m_failedSends.load(); }
    // Input is handed over as it comes; nothing waits for the unit here.
    std::uint64_t ReceivedBatches() const { return 0; }
    void MarkServed(std::uint64_t) {}
    std::string InputPortName() const { return "input " + m_device; }
    std::string OutputPortName() const { return "output " + m_device; }

private:
    CWinmmUnitPorts(const std::string& device, ByteRing& fromHost, ByteRing& toHost, winmm::Doorbell& wakeup);
    static void OnArrival(void* self);
    static void OnLost(void* self);
    void TakeArrived();
    void SendLoop();

    std::string m_device;
    ByteRing& m_fromHost;
    ByteRing& m_toHost;
    winmm::Doorbell& m_wakeup;
    CDxMIn m_in;
    CDxMOut m_out;
    std::thread m_sender;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sending{false};
    std::atomic<std::uint64_t> m_failedSends{0};
    std::atomic<std::uint64_t> m_cycles{0};
    std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace dravo::sim
