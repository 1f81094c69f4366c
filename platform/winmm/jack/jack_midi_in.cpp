#include "platform/winmm/jack/jack_midi_in.h"

#include "platform/winmm/jack/jack_client.h"

#include <jack/midiport.h>

namespace dravo::winmm {

JackMidiIn::JackMidiIn(std::string source, IInputSink& sink)
    : m_source(std::move(source))
    , m_sink(sink)
{
}

MMRESULT JackMidiIn::Open(const std::string& server, const std::string& source, IInputSink& sink,
                          std::unique_ptr<IInputDriver>& driver)
{
    std::unique_ptr<JackMidiIn> in(new JackMidiIn(source, sink));
    if (const MMRESULT rc = in->Connect(server); rc != MMSYSERR_NOERROR)
        return rc;
    driver = std::move(in);
    return MMSYSERR_NOERROR;
}

MMRESULT JackMidiIn::Connect(const std::string& server)
{
    return OpenJackDevice(server, Direction::Input, m_source, {Process, Shutdown, PortRegistration, PortConnect, this},
                          m_client, m_port);
}

JackMidiIn::~JackMidiIn()
{
    if (m_client != nullptr) {
        // Deactivating waits for a process callback in progress: no push afterwards.
        jack_deactivate(m_client);
        CloseJackClient(m_client);
    }
}

int JackMidiIn::Process(jack_nframes_t frames, void* self)
{
    // Real-time thread: no lock, no allocation, no printing.
    auto& in = *static_cast<JackMidiIn*>(self);
    void* buffer = jack_port_get_buffer(in.m_port, frames);
    if (buffer == nullptr)
        return 0; // PipeWire's JACK has cycles without a buffer for a port
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.buffer != nullptr && event.size > 0)
            in.m_sink.PushBytes(std::span<const std::uint8_t>(event.buffer, event.size));
    }
    return 0;
}

void JackMidiIn::Shutdown(void* self)
{
    static_cast<JackMidiIn*>(self)->m_sink.DeviceLost();
}

void JackMidiIn::PortRegistration(jack_port_id_t port, int registered, void* self)
{
    auto& in = *static_cast<JackMidiIn*>(self);
    if (registered)
        return;
    const jack_port_t* gone = jack_port_by_id(in.m_client, port);
    if (gone != nullptr && in.m_source == jack_port_name(gone))
        in.m_sink.DeviceLost();
}

void JackMidiIn::PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self)
{
    // The unit's port taken off ours (by a patchbay, or its client going away port by
    // port) is a unit gone as much as an unregistered port: nothing arrives any more.
    auto& in = *static_cast<JackMidiIn*>(self);
    if (connected || in.m_port == nullptr)
        return;
    if (IsLinkBetween(in.m_client, a, b, in.m_port, in.m_source))
        in.m_sink.DeviceLost();
}

std::string JackMidiIn::PortName() const
{
    return m_port != nullptr ? jack_port_name(m_port) : std::string();
}

} // namespace dravo::winmm
