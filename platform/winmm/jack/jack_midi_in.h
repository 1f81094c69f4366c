// A JACK input device: a client of our own with one MIDI input port that the chosen
// port of another client is connected to. The process callback pushes each event's
// bytes into the layer's ring; it never calls the application. Whether the unit is
// still there is the link watch's to say (jack_link_watch.h).
#pragma once

#include "platform/winmm/emulation/backend.h"
#include "platform/winmm/jack/jack_link_watch.h"

#include <jack/jack.h>

#include <string>

namespace dravo::winmm {

class JackMidiIn final : public IInputDriver {
public:
    static MMRESULT Open(const std::string& server, const std::string& source, IInputSink& sink,
                         std::unique_ptr<IInputDriver>& driver);
    ~JackMidiIn() override;

    std::string PortName() const;

private:
    JackMidiIn(std::string source, IInputSink& sink);
    MMRESULT Connect(const std::string& server);
    static int Process(jack_nframes_t frames, void* self);
    static void Shutdown(void* self);
    static void PortRegistration(jack_port_id_t port, int registered, void* self);
    static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    static void ClientRegistration(const char* name, int registered, void* self);

    std::string m_source;
    IInputSink& m_sink;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    JackLinkWatch m_watch;
};

} // namespace dravo::winmm
