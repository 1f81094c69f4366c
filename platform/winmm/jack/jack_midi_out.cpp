#include "platform/winmm/jack/jack_midi_out.h"

#include "platform/winmm/jack/jack_client.h"

#include <jack/midiport.h>

#include <chrono>
#include <limits>

namespace dravo::winmm {

namespace {

using namespace std::chrono_literals;

// A running server gives a cycle every few milliseconds; these only catch one that
// has stopped running cycles without dying.
constexpr auto FIRST_CYCLE_WAIT = 2s;
constexpr auto STALL_LIMIT = 2s;
constexpr auto POLL_STEP = 20ms;

} // namespace

JackMidiOut::JackMidiOut(std::string target)
    : m_target(std::move(target))
    , m_watch([this] { MarkLost(); })
{
}

MMRESULT JackMidiOut::Open(const std::string& server, const std::string& target, std::unique_ptr<IOutputDriver>& driver)
{
    std::unique_ptr<JackMidiOut> out(new JackMidiOut(target));
    if (const MMRESULT rc = out->Connect(server); rc != MMSYSERR_NOERROR)
        return rc;
    driver = std::move(out);
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiOut::Connect(const std::string& server)
{
    if (const MMRESULT rc = OpenJackDevice(server, Direction::Output, m_target,
                                           {Process, Shutdown, PortRegistration, PortConnect, ClientRegistration, this},
                                           m_client, m_port);
        rc != MMSYSERR_NOERROR)
        return rc;
    m_watch.Start(m_client, m_port, m_target);
    // The first cycle tells how large an event the port buffer takes.
    const auto deadline = std::chrono::steady_clock::now() + FIRST_CYCLE_WAIT;
    while (m_maxEvent.load() == 0 && !m_lost.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return MIDIERR_NOTREADY;
        m_doorbell.Wait(POLL_STEP);
    }
    return m_lost.load() ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
}

JackMidiOut::~JackMidiOut()
{
    m_watch.Stop();
    if (m_client != nullptr) {
        // Deactivating waits for a process callback in progress, so none runs afterwards.
        jack_deactivate(m_client);
        CloseJackClient(m_client);
    }
}

int JackMidiOut::Process(jack_nframes_t frames, void* self)
{
    // Real-time thread: no lock, no allocation, no printing.
    auto& out = *static_cast<JackMidiOut*>(self);
    void* buffer = jack_port_get_buffer(out.m_port, frames);
    // PipeWire's JACK gives no buffer in some cycles (while a port is being set up or
    // torn down); its max event size would read 0 and refuse the message.
    if (buffer == nullptr)
        return 0;
    jack_midi_clear_buffer(buffer);
    // Asked every cycle: PipeWire changes the graph's quantum whenever a client asks.
    const std::size_t maxEvent = jack_midi_max_event_size(buffer);
    const bool firstCycle = out.m_maxEvent.exchange(maxEvent) == 0;
    int expected = PENDING;
    if (out.m_slot.compare_exchange_strong(expected, BUSY, std::memory_order_acquire)) {
        if (out.m_size > maxEvent)
            out.m_slot.store(REFUSED, std::memory_order_release);
        else if (jack_midi_event_write(buffer, 0, out.m_data, out.m_size) == 0)
            // Only in our port's buffer: on PipeWire a peer that misses this graph
            // cycle (a late, non-real-time thread) never sees it, and nothing reports that.
            out.m_slot.store(WRITTEN, std::memory_order_release);
        else
            out.m_slot.store(PENDING, std::memory_order_release); // try again next cycle
        out.m_doorbell.Ring();
    } else if (firstCycle) {
        out.m_doorbell.Ring();
    }
    return 0;
}

// JACK's notifications only go to the watch, which asks the server on its own thread.
void JackMidiOut::Shutdown(void* self)
{
    static_cast<JackMidiOut*>(self)->m_watch.ServerGone();
}

void JackMidiOut::MarkLost() noexcept
{
    m_lost.store(true);
    m_doorbell.Ring();
}

void JackMidiOut::PortRegistration(jack_port_id_t port, int registered, void* self)
{
    static_cast<JackMidiOut*>(self)->m_watch.PortRegistration(port, registered);
}

void JackMidiOut::PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self)
{
    static_cast<JackMidiOut*>(self)->m_watch.PortConnect(a, b, connected);
}

void JackMidiOut::ClientRegistration(const char* name, int registered, void* self)
{
    static_cast<JackMidiOut*>(self)->m_watch.ClientRegistration(name, registered);
}

MMRESULT JackMidiOut::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel)
{
    if (m_lost.load())
        return MMSYSERR_NODRIVER;
    m_data = bytes.data();
    m_size = bytes.size();
    m_slot.store(PENDING, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + STALL_LIMIT;
    for (;;) {
        const int slot = m_slot.load(std::memory_order_acquire);
        if (slot == WRITTEN || slot == REFUSED) {
            m_slot.store(EMPTY);
            return slot == WRITTEN ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
        }
        const bool giveUp = cancel.load() || m_lost.load() || std::chrono::steady_clock::now() > deadline;
        if (giveUp) {
            // Take the message back unless the callback is copying it right now; then
            // wait for that copy, which takes microseconds.
            int expected = PENDING;
            if (m_slot.compare_exchange_strong(expected, EMPTY, std::memory_order_acq_rel))
                return m_lost.load() ? MMSYSERR_NODRIVER : MIDIERR_NOTREADY;
        }
        m_doorbell.Wait(giveUp ? std::chrono::milliseconds(1) : POLL_STEP);
    }
}

void JackMidiOut::WakeWriter() noexcept
{
    m_doorbell.Ring();
}

std::size_t JackMidiOut::MaxMessageSize() const noexcept
{
    const std::size_t known = m_maxEvent.load();
    return known != 0 ? known : std::numeric_limits<std::size_t>::max();
}

bool JackMidiOut::Lost() const noexcept
{
    return m_lost.load();
}

std::string JackMidiOut::PortName() const
{
    return m_port != nullptr ? jack_port_name(m_port) : std::string();
}

} // namespace dravo::winmm
