#include "platform/winmm/alsa/alsa_backend.h"

#include "platform/winmm/alsa/alsa_midi_in.h"
#include "platform/winmm/alsa/alsa_midi_out.h"
#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <cerrno>
#include <string>

namespace dravo::winmm {

namespace {

snd_rawmidi_stream_t StreamOf(Direction direction)
{
    return direction == Direction::Output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
}

void ListCard(int card, Direction direction, std::vector<DeviceEntry>& entries)
{
    const std::string cardName = "hw:" + std::to_string(card);
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, cardName.c_str(), 0) < 0)
        return;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_rawmidi_info_t* info = nullptr;
    if (snd_ctl_card_info_malloc(&cardInfo) == 0 && snd_rawmidi_info_malloc(&info) == 0 &&
        snd_ctl_card_info(ctl, cardInfo) == 0) {
        const std::string name = snd_ctl_card_info_get_name(cardInfo);
        int device = -1;
        while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
            snd_rawmidi_info_set_device(info, static_cast<unsigned>(device));
            snd_rawmidi_info_set_stream(info, StreamOf(direction));
            snd_rawmidi_info_set_subdevice(info, 0);
            if (snd_ctl_rawmidi_info(ctl, info) < 0)
                continue; // no stream in this direction
            const unsigned subdevices = snd_rawmidi_info_get_subdevices_count(info);
            for (unsigned sub = 0; sub < subdevices; ++sub) {
                entries.push_back({name, cardName + "," + std::to_string(device) + "," + std::to_string(sub)});
            }
        }
    }
    snd_rawmidi_info_free(info);
    snd_ctl_card_info_free(cardInfo);
    snd_ctl_close(ctl);
}

MMRESULT OpenError(int error)
{
    // A rawmidi device takes one opener; on a desktop PipeWire's MIDI bridge often holds it.
    return error == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
}

} // namespace

std::vector<DeviceEntry> AlsaBackendImpl::List(Direction direction)
{
    std::vector<DeviceEntry> entries;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        ListCard(card, direction, entries);
    return entries;
}

MMRESULT AlsaBackendImpl::OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver)
{
    snd_rawmidi_t* handle = nullptr;
    if (const int rc = snd_rawmidi_open(nullptr, &handle, device.key.c_str(), SND_RAWMIDI_NONBLOCK); rc < 0)
        return OpenError(rc);
    driver = std::make_unique<AlsaMidiOut>(MakeAlsaRawMidiIo(handle));
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaBackendImpl::OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver)
{
    snd_rawmidi_t* handle = nullptr;
    if (const int rc = snd_rawmidi_open(&handle, nullptr, device.key.c_str(), SND_RAWMIDI_NONBLOCK); rc < 0)
        return OpenError(rc);
    driver = std::make_unique<AlsaMidiIn>(MakeAlsaRawMidiIo(handle), sink);
    return MMSYSERR_NOERROR;
}

IBackend& AlsaBackend()
{
    static AlsaBackendImpl backend;
    return backend;
}

} // namespace dravo::winmm
