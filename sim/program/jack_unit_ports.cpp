#include "sim/program/jack_unit_ports.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace dravo::sim {
namespace {

// Of a cycle's time, the part the callback may wait for the unit's thread: enough
// for a wake-up and a message's handling, far from the cycle's end.
constexpr double AWAIT_SHARE_OF_CYCLE = 0.25;

void JackMessage([[maybe_unused]] const char* text)
{
#ifndef NDEBUG
    std::fprintf(stderr, "jack: %s\n", text);
#endif
}

std::string OpenError(const std::string& name, jack_status_t status)
{
    if ((status & JackNameNotUnique) != 0 || (status & JackServerError) != 0)
        return "the JACK server refused the client \"" + name + "\" (is one of that name running already?)";
    if ((status & JackServerFailed) != 0)
        return "no JACK server to connect to";
    return "the JACK client could not be opened";
}

} // namespace

CJackUnitPorts::CJackUnitPorts(ByteRing& fromHost, ByteRing& toHost, winmm::Doorbell& wakeup, AnswerCycle answerCycle)
    : m_fromHost(fromHost)
    , m_toHost(toHost)
    , m_wakeup(wakeup)
    , m_answerCycle(answerCycle)
{
}

std::unique_ptr<CJackUnitPorts> CJackUnitPorts::Open(const std::string& name, ByteRing& fromHost, ByteRing& toHost,
                                                     winmm::Doorbell& wakeup, AnswerCycle answerCycle,
                                                     std::string& error)
{
    std::unique_ptr<CJackUnitPorts> ports(new CJackUnitPorts(fromHost, toHost, wakeup, answerCycle));
    // libjack prints every refusal otherwise; the caller reports it once.
    jack_set_error_function(&JackMessage);
    jack_set_info_function(&JackMessage);
    jack_status_t status{};
    // Never start a server of our own, and never take another name: the
    // updater finds the unit by this one.
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackUseExactName);
    ports->m_client = jack_client_open(name.c_str(), options, &status);
    if (ports->m_client == nullptr) {
        error = OpenError(name, status);
        return nullptr;
    }
    ports->m_in = jack_port_register(ports->m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ports->m_out = jack_port_register(ports->m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (ports->m_in == nullptr || ports->m_out == nullptr) {
        error = "the JACK server refused the ports";
        return nullptr;
    }
    ports->m_sampleRate = std::max<jack_nframes_t>(1, jack_get_sample_rate(ports->m_client));
    jack_set_process_callback(ports->m_client, &Process, ports.get());
    jack_on_shutdown(ports->m_client, &Shutdown, ports.get());
    if (jack_activate(ports->m_client) != 0) {
        error = "the JACK client could not be activated";
        return nullptr;
    }
    return ports;
}

CJackUnitPorts::~CJackUnitPorts()
{
    if (m_client == nullptr)
        return;
    // Deactivating waits for a cycle in progress: no callback runs afterwards.
    jack_deactivate(m_client);
    jack_client_close(m_client);
}

std::string CJackUnitPorts::InputPortName() const
{
    return m_in != nullptr ? jack_port_name(m_in) : std::string();
}

std::string CJackUnitPorts::OutputPortName() const
{
    return m_out != nullptr ? jack_port_name(m_out) : std::string();
}

int CJackUnitPorts::Process(jack_nframes_t frames, void* self)
{
    auto& ports = *static_cast<CJackUnitPorts*>(self);
    if (ports.m_answerCycle == AnswerCycle::Next) {
        // What this cycle brings is not seen by the unit before this cycle's output
        // is sent; what earlier cycles brought it has had a whole cycle to answer.
        ports.AwaitUnit(ports.m_receivedBatches.load(std::memory_order_relaxed), frames);
        ports.Send(frames);
        (void)ports.Receive(frames);
    } else {
        if (ports.Receive(frames))
            ports.AwaitUnit(ports.m_receivedBatches.load(std::memory_order_relaxed), frames);
        ports.Send(frames);
    }
    ports.m_cycles.fetch_add(1);
    return 0;
}

void CJackUnitPorts::Shutdown(void* self)
{
    auto& ports = *static_cast<CJackUnitPorts*>(self);
    ports.m_serverGone.store(true);
    ports.m_wakeup.Ring();
}

bool CJackUnitPorts::Receive(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(m_in, frames);
    if (buffer == nullptr)
        return false; // PipeWire's JACK has cycles without a buffer for a port
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool received = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.buffer == nullptr || event.size == 0)
            continue;
        // A cut message is garbage to the unit's input, as on a cable that lost bytes.
        if (m_fromHost.Write(std::span<const std::uint8_t>(event.buffer, event.size)))
            received = true;
        else
            m_dropped.fetch_add(event.size);
    }
    if (received) {
        m_receivedBatches.fetch_add(1, std::memory_order_release);
        m_wakeup.Ring();
    }
    return received;
}

void CJackUnitPorts::AwaitUnit(std::uint64_t batch, jack_nframes_t frames) const
{
    if (m_servedBatches.load(std::memory_order_acquire) >= batch)
        return;
    const auto budget = std::chrono::duration<double>(AWAIT_SHARE_OF_CYCLE * frames / m_sampleRate);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::nanoseconds>(budget);
    // A late unit thread costs only this cycle's answer: it goes out in the next one.
    while (m_servedBatches.load(std::memory_order_acquire) < batch && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

void CJackUnitPorts::Send(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(m_out, frames);
    if (buffer == nullptr)
        return; // as in Receive; what waits goes out next cycle
    jack_midi_clear_buffer(buffer);
    for (;;) {
        if (m_remaining == 0) {
            std::uint32_t length = 0;
            if (!PeekFrameLength(m_toHost, length))
                break;
            m_toHost.Skip(FRAME_HEADER);
            m_remaining = length;
            if (length == 0)
                continue;
        }
        // One event per message when it fits, as the updater's side sends them;
        // a longer one goes in pieces, which a MIDI byte stream takes as one.
        const std::size_t room = jack_midi_max_event_size(buffer);
        const std::size_t piece = std::min<std::size_t>(m_remaining, room);
        if (piece == 0)
            break;
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, piece);
        if (data == nullptr)
            break;
        m_toHost.Read(std::span<std::uint8_t>(data, piece));
        m_remaining -= static_cast<std::uint32_t>(piece);
    }
    m_sending.store(m_remaining != 0);
}

} // namespace dravo::sim
