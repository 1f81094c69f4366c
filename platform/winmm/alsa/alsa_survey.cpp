// The ALSA part of the backend report: cards, their rawmidi devices, and the
// ones another program holds (a rawmidi device takes one opener).
#include "platform/winmm/backend_report.h"

#include "platform/winmm/alsa/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace dravo::winmm {
namespace {

// True when a device of the card refuses to open because another program has it.
bool CardBusy(const std::string& cardName, snd_ctl_t* ctl, int& devices)
{
    bool busy = false;
    int device = -1;
    while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
        ++devices;
        const std::string key = cardName + "," + std::to_string(device);
        snd_rawmidi_t* input = nullptr;
        const int rc = snd_rawmidi_open(&input, nullptr, key.c_str(), SND_RAWMIDI_NONBLOCK);
        if (rc == 0)
            snd_rawmidi_close(input);
        else if (rc == -EBUSY)
            busy = true;
    }
    return busy;
}

} // namespace

AlsaSurvey SurveyAlsa()
{
    QuietAlsaLib();
    AlsaSurvey survey;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        ++survey.cards;
        const std::string cardName = "hw:" + std::to_string(card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, cardName.c_str(), 0) < 0)
            continue;
        if (CardBusy(cardName, ctl, survey.midiDevices)) {
            char* name = nullptr;
            survey.busy.push_back(snd_card_get_name(card, &name) == 0 && name != nullptr ? name : cardName);
            std::free(name);
        }
        snd_ctl_close(ctl);
    }
    return survey;
}

} // namespace dravo::winmm
