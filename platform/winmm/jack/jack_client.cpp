/*
 * Opens JACK clients under one shared name prefix, never starting a server, with libjack's
 * messages printed to stderr only in debug builds. OpenJackDevice builds on OpenJackClient to give
 * each device a client with one MIDI port, its callbacks, activation and a connection to the peer
 * port. IsUpdaterJackClient recognises the prefix, so port lists leave out these clients.
 */
#include "platform/winmm/jack/jack_client.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace dravo::winmm {

namespace {

constexpr std::string_view CLIENT_PREFIX = "DravoUpdator-";

void JackMessage([[maybe_unused]] const char* text)
{
#ifndef NDEBUG
    std::fprintf(stderr, "jack: %s\n", text);
#endif
}

void InstallMessageHandlers()
{
    static std::once_flag once;
    // libjack prints every failed connection attempt otherwise.
    std::call_once(once, [] {
        jack_set_error_function(JackMessage);
        jack_set_info_function(JackMessage);
    });
}

} // namespace

jack_client_t* OpenJackClient(const std::string& server, const char* role)
{
    InstallMessageHandlers();
    // JACK makes the name unique (a "-01" suffix) when it is taken.
    const std::string name = std::string(CLIENT_PREFIX) + role;
    jack_status_t status{};
    jack_client_t* client = nullptr;
    if (server.empty()) {
        client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    } else {
        // JackServerName is what makes jack_client_open read the extra server-name argument.
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        client = jack_client_open(name.c_str(), options, &status, server.c_str());
    }
    return client;
}

void CloseJackClient(jack_client_t* client)
{
    if (client != nullptr)
        jack_client_close(client);
}

MMRESULT OpenJackDevice(const std::string& server, Direction direction, const std::string& peer,
                        const JackDeviceCallbacks& callbacks, jack_client_t*& client, jack_port_t*& port)
{
    const bool input = direction == Direction::Input;
    const char* role = input ? "in" : "out";
    client = OpenJackClient(server, role);
    if (client == nullptr)
        return MMSYSERR_NODRIVER;
    port = jack_port_register(client, role, JACK_DEFAULT_MIDI_TYPE, input ? JackPortIsInput : JackPortIsOutput, 0);
    if (port == nullptr)
        return MMSYSERR_NOMEM;
    // The callbacks are set before jack_activate, since JACK takes them from an inactive client.
    jack_set_process_callback(client, callbacks.process, callbacks.self);
    jack_on_shutdown(client, callbacks.shutdown, callbacks.self);
    jack_set_port_registration_callback(client, callbacks.portRegistration, callbacks.self);
    jack_set_port_connect_callback(client, callbacks.portConnect, callbacks.self);
    jack_set_client_registration_callback(client, callbacks.clientRegistration, callbacks.self);
    if (jack_activate(client) != 0)
        return MMSYSERR_NODRIVER;
    const int connected = input ? jack_connect(client, peer.c_str(), jack_port_name(port))
                                : jack_connect(client, jack_port_name(port), peer.c_str());
    // EEXIST means the two ports were already connected, which counts as success.
    if (connected != 0 && connected != EEXIST)
        return MMSYSERR_NODRIVER; // the port went away since the list was made
    return MMSYSERR_NOERROR;
}

bool IsUpdaterJackClient(std::string_view clientName)
{
    // Callers pass only the client part of a port name, the text before ':'.
    return clientName.starts_with(CLIENT_PREFIX);
}

} // namespace dravo::winmm
