#include "platform/winmm/backend_report.h"

#include <cstdlib>
#include <string_view>

namespace dravo::winmm {

std::string DescribeAlsa(const AlsaSurvey& survey)
{
    if (survey.cards == 0)
        return "ALSA: no sound card (is the unit connected by USB and switched on?)";
    if (survey.midiDevices == 0)
        return "ALSA: no MIDI devices (is the unit connected, switched on and in update mode?)";
    if (!survey.busy.empty()) {
        std::string names;
        for (const std::string& name : survey.busy) {
            if (!names.empty())
                names += ", ";
            names += name;
        }
        return "ALSA: device busy: " + names +
               " (another program holds it: close that program, or on a PipeWire desktop choose the unit's "
               "JACK port)";
    }
    return "ALSA: " + std::to_string(survey.midiDevices) + " MIDI device(s)";
}

std::string DescribeJack(const JackSurvey& survey)
{
    if (!survey.serverRunning)
        return "JACK: no server running (start one, or on a PipeWire desktop run through pw-jack)";
    if (survey.midiPorts == 0)
        return "JACK: server running, but no MIDI ports (start lumora-sim, or the bridge that offers the unit's "
               "ports)";
    return "JACK: " + std::to_string(survey.midiPorts) + " MIDI port(s)";
}

std::vector<std::string> BackendReport()
{
    // The same choice as the device lists make.
    const char* chosen = std::getenv("UPDATER_MIDI_BACKENDS");
    std::string_view list = chosen != nullptr ? chosen : "alsa,jack";
    std::vector<std::string> lines;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "alsa")
            lines.push_back(DescribeAlsa(SurveyAlsa()));
        else if (name == "jack")
            lines.push_back(DescribeJack(SurveyJack()));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    if (lines.empty())
        lines.push_back("No MIDI backend is chosen: UPDATER_MIDI_BACKENDS names neither alsa nor jack");
    return lines;
}

} // namespace dravo::winmm
