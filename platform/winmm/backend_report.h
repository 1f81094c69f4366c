// What each MIDI backend of the Linux build saw, for a user who found no port:
// one line per backend with what to do next.
#pragma once

#include <string>
#include <vector>

namespace dravo::winmm {

struct AlsaSurvey {
    int cards = 0;                 // sound cards
    int midiDevices = 0;           // rawmidi devices on them
    std::vector<std::string> busy; // cards with a device another program holds
};

struct JackSurvey {
    bool serverRunning = false;
    int midiPorts = 0; // MIDI ports of clients other than the updater's own
};

// Asks the system; alsa/alsa_survey.cpp and jack/jack_survey.cpp.
AlsaSurvey SurveyAlsa();
JackSurvey SurveyJack();

// One line each: "ALSA: ..." and "JACK: ...". The line of each chosen backend
// is BackendReport's (backend_table.h).
std::string DescribeAlsa(const AlsaSurvey& survey);
std::string DescribeJack(const JackSurvey& survey);

} // namespace dravo::winmm
