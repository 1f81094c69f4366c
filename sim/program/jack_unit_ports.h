// The simulated unit's MIDI ports on a JACK server: one client (named like the
// unit, "Lumora" by default) with a MIDI input and a MIDI output port. The
// process callback only moves bytes between the ports and two rings; it never
// locks, allocates or prints. After a cycle that brought input it waits, a bounded
// part of the cycle, for the unit's thread to take it, so an answer that is due at
// once leaves in the same cycle, as from the fastest peer JACK allows. Set to
// answer in the next cycle, it sends before it receives instead, and waits at
// the cycle's start for the unit to take what the cycle before brought: an
// answer due at once leaves one cycle after its message, as from a unit behind
// a USB driver or another program, never in the same cycle.
#pragma once

#include "sim/program/frames.h"
#include "platform/winmm/emulation/doorbell.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace dravo::sim {

// The cycle in which an answer that is due at once leaves.
enum class AnswerCycle { Same, Next };

class CJackUnitPorts {
public:
    // Opens the client with exactly this name on JACK's default server and
    // activates it; null, with `error` set, when that fails.
    static std::unique_ptr<CJackUnitPorts> Open(const std::string& name, ByteRing& fromHost, ByteRing& toHost,
                                                winmm::Doorbell& wakeup, AnswerCycle answerCycle, std::string& error);
    ~CJackUnitPorts();
    CJackUnitPorts(const CJackUnitPorts&) = delete;
    CJackUnitPorts& operator=(const CJackUnitPorts&) = delete;

    bool ServerGone() const { return m_serverGone.load(); }
    // Process cycles run so far.
    std::uint64_t Cycles() const { return m_cycles.load(); }
    // Part of a message is still on its way into the output port.
    bool Sending() const { return m_sending.load(); }
    // Received bytes dropped because the ring was full.
    std::uint64_t DroppedBytes() const { return m_dropped.load(); }
    // Batches of input handed to the unit so far; read before feeding the unit.
    std::uint64_t ReceivedBatches() const { return m_receivedBatches.load(std::memory_order_acquire); }
    // The unit took every batch up to `batches`, and its answers due now are in the ring.
    void MarkServed(std::uint64_t batches) { m_servedBatches.store(batches, std::memory_order_release); }
    std::string InputPortName() const;
    std::string OutputPortName() const;

private:
    CJackUnitPorts(ByteRing& fromHost, ByteRing& toHost, winmm::Doorbell& wakeup, AnswerCycle answerCycle);
    static int Process(jack_nframes_t frames, void* self);
    static void Shutdown(void* self);
    // True when the cycle brought input for the unit.
    bool Receive(jack_nframes_t frames);
    void Send(jack_nframes_t frames);
    void AwaitUnit(std::uint64_t batch, jack_nframes_t frames) const;

    ByteRing& m_fromHost;
    ByteRing& m_toHost;
    winmm::Doorbell& m_wakeup;
    const AnswerCycle m_answerCycle;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
    // Of the message in the output ring's front, the bytes not yet in a port
    // buffer; touched by the process callback alone.
    std::uint32_t m_remaining = 0;
    std::atomic<bool> m_sending{false};
    std::atomic<bool> m_serverGone{false};
    std::atomic<std::uint64_t> m_cycles{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_receivedBatches{0};
    std::atomic<std::uint64_t> m_servedBatches{0};
    jack_nframes_t m_sampleRate = 48000;
};

} // namespace dravo::sim
