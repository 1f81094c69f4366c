#include "platform/winmm/jack/jack_midi_in.h"

#include "platform/winmm/jack/jack_client.h"

#include <jack/midiport.h>

namespace dravo::winmm {

JackMidiIn::JackMidiIn(std::string source, IInputSink& sink)
    : m_source(std::move(source))
    , m_sink(sink)
    , m_watch([this] { m_sink.DeviceLost(); })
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
    const MMRESULT rc = OpenJackDevice(server, Direction::Input, m_source,
                                       {Process, Shutdown, PortRegistration, PortConnect, ClientRegistration, this},
                                       m_client, m_port);
    if (rc == MMSYSERR_NOERROR)
        m_watch.Start(m_client, m_port, m_source);
    return rc;
}

JackMidiIn::~JackMidiIn()
{
    // No loss is reported once the owner closes.
    m_watch.Stop();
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

// JACK's notifications only go to the watch, which asks the server on its own thread.
void JackMidiIn::Shutdown(void* self)
{
    static_cast<JackMidiIn*>(self)->m_watch.ServerGone();
}

void JackMidiIn::PortRegistration(jack_port_id_t port, int registered, void* self)
{
    static_cast<JackMidiIn*>(self)->m_watch.PortRegistration(port, registered);
}

void JackMidiIn::PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self)
{
    static_cast<JackMidiIn*>(self)->m_watch.PortConnect(a, b, connected);
}

void JackMidiIn::ClientRegistration(const char* name, int registered, void* self)
{
    static_cast<JackMidiIn*>(self)->m_watch.ClientRegistration(name, registered);
}

std::string JackMidiIn::PortName() const
{
    return m_port != nullptr ? jack_port_name(m_port) : std::string();
}

} // namespace dravo::winmm
