/*
 * Turns the ALSA and JACK surveys into one-line status texts. Each check returns at the first
 * problem in order: for ALSA no card, then no MIDI device, then a busy device; for JACK no server,
 * then no MIDI port. Only when none of these applies is the count reported.
 */
#include "platform/winmm/backend_report.h"

namespace dravo::winmm {

std::string DescribeAlsa(const AlsaSurvey& survey)
{
    if (survey.cards == 0)
        return "ALSA: no sound card (is the unit connected by USB and switched on?)";
    if (survey.midiDevices == 0)
        return "ALSA: no MIDI devices (is the unit connected, switched on and in update mode?)";
    if (!survey.busy.empty()) {
        std::string names;
        // The busy cards' names are joined with ", ", so {"A", "B"} gives "A, B".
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

} // namespace dravo::winmm
