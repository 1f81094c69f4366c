// The JACK part of the backend report: is a server there, and how many MIDI
// ports do other programs offer on it.
#include "platform/winmm/backend_report.h"

#include <jack/jack.h>

#include <string_view>

namespace dravo::winmm {
namespace {

// The prefix of every updater's clients (jack_client.cpp): the device lists
// leave their ports out, and so does this count.
constexpr std::string_view UPDATER_CLIENT_PREFIX = "DravoUpdator-";

void Quiet(const char*)
{
}

} // namespace

JackSurvey SurveyJack()
{
    JackSurvey survey;
    // libjack prints every failed connection attempt otherwise.
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    // Never start a server: a missing one is the finding.
    jack_client_t* client = jack_client_open("DravoUpdator-survey", JackNoStartServer, &status);
    if (client == nullptr)
        return survey;
    survey.serverRunning = true;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)) {
        for (const char** port = ports; *port != nullptr; ++port) {
            if (!std::string_view(*port).starts_with(UPDATER_CLIENT_PREFIX))
                ++survey.midiPorts;
        }
        jack_free(ports);
    }
    jack_client_close(client);
    return survey;
}

} // namespace dravo::winmm
