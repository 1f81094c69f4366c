// Another JACK client for the tests: one MIDI input port and one MIDI output port, and
// every event that comes in goes straight out again, like a unit that echoes.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <string>

namespace dravo::winmm::test {

class JackEchoPeer {
public:
    // Null client() when the server is not there.
    JackEchoPeer(const std::string& clientName, const std::string& server = {})
    {
        jack_status_t status{};
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackUseExactName |
                                                         (server.empty() ? 0 : JackServerName));
        m_client = server.empty() ? jack_client_open(clientName.c_str(), options, &status)
                                  : jack_client_open(clientName.c_str(), options, &status, server.c_str());
        if (m_client == nullptr)
            return;
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, Process, this);
        if (m_in == nullptr || m_out == nullptr || jack_activate(m_client) != 0)
            Close();
    }
    ~JackEchoPeer() { Close(); }
    JackEchoPeer(const JackEchoPeer&) = delete;
    JackEchoPeer& operator=(const JackEchoPeer&) = delete;

    void Close()
    {
        if (m_client != nullptr) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }

    jack_client_t* client() const { return m_client; }

    // Takes every connection off both ports, as a patchbay would; the client stays.
    void DisconnectAll()
    {
        for (jack_port_t* port : {m_in, m_out}) {
            if (port != nullptr)
                jack_port_disconnect(m_client, port);
        }
    }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto& peer = *static_cast<JackEchoPeer*>(self);
        void* in = jack_port_get_buffer(peer.m_in, frames);
        void* out = jack_port_get_buffer(peer.m_out, frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) == 0)
                jack_midi_event_write(out, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
};

} // namespace dravo::winmm::test
