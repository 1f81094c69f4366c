/*
 * Lists the rawmidi subdevices ("cables") of each ALSA card in one direction through the card's
 * control interface, and turns those cards into device entries, one per card. Cards opens each
 * "hw:N" control, reads the card's name and walks its devices, then each device's subdevices. A
 * card whose control cannot be opened or read, or that has no cable in the direction, is left out.
 * ChosenCable picks the cable a card is reached by, and DevicesOf names the card with UnitName and
 * keys it with that cable's address.
 */
#include "platform/winmm/alsa/rawmidi_catalog.h"

#include "platform/winmm/alsa/alsa_messages.h"
#include "platform/winmm/alsa/unit_name.h"

#include <alsa/asoundlib.h>

#include <string_view>

namespace dravo::winmm {

namespace {

snd_rawmidi_stream_t StreamOf(Direction direction)
{
    return direction == Direction::Output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
}

void ListCables(snd_ctl_t* ctl, snd_rawmidi_info_t* info, Direction direction, std::vector<RawMidiCable>& cables)
{
    int device = -1;
    while (snd_ctl_rawmidi_next_device(ctl, &device) == 0 && device >= 0) {
        snd_rawmidi_info_set_device(info, static_cast<unsigned>(device));
        snd_rawmidi_info_set_stream(info, StreamOf(direction));
        snd_rawmidi_info_set_subdevice(info, 0);
        // Asking for subdevice 0 first tells whether the device has a stream in this direction and
        // gives the subdevice count for the loop below.
        if (snd_ctl_rawmidi_info(ctl, info) < 0)
            continue; // no stream in this direction
        const unsigned subdevices = snd_rawmidi_info_get_subdevices_count(info);
        for (unsigned sub = 0; sub < subdevices; ++sub) {
            // Each subdevice has a name of its own; asked for one by one.
            snd_rawmidi_info_set_subdevice(info, sub);
            if (snd_ctl_rawmidi_info(ctl, info) < 0)
                continue;
            // The device and subdevice numbers are kept with the name, so the key built later
            // addresses this exact subdevice.
            cables.push_back({static_cast<unsigned>(device), sub, snd_rawmidi_info_get_subdevice_name(info)});
        }
    }
}

class AlsaCatalog final : public IRawMidiCatalog {
public:
    std::vector<RawMidiCard> Cards(Direction direction) override
    {
        QuietAlsaLib();
        std::vector<RawMidiCard> cards;
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0) {
            RawMidiCard listed{card, {}, {}};
            if (Read(listed, direction) && !listed.cables.empty())
                cards.push_back(std::move(listed));
        }
        return cards;
    }

private:
    static bool Read(RawMidiCard& card, Direction direction)
    {
        const std::string cardName = "hw:" + std::to_string(card.card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, cardName.c_str(), 0) < 0)
            return false;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_rawmidi_info_t* info = nullptr;
        // The chain stops at the first failing step; if an allocation or the card query fails,
        // read is false, no name or cables are filled in, and the card is not listed.
        const bool read = snd_ctl_card_info_malloc(&cardInfo) == 0 && snd_rawmidi_info_malloc(&info) == 0 &&
                          snd_ctl_card_info(ctl, cardInfo) == 0;
        if (read) {
            card.name = snd_ctl_card_info_get_name(cardInfo);
            ListCables(ctl, info, direction, card.cables);
        }
        snd_rawmidi_info_free(info);
        snd_ctl_card_info_free(cardInfo);
        snd_ctl_close(ctl);
        return read;
    }
};

} // namespace

// A function-local static: built on the first call, the same object returned on every call.
IRawMidiCatalog& AlsaRawMidiCatalog()
{
    static AlsaCatalog catalog;
    return catalog;
}

const RawMidiCable* ChosenCable(const RawMidiCard& card)
{
    // Example: cables "X MIDI 2" and "X MIDI 1" give the second one; cables "A" and "B" give "A";
    // no cables give nullptr.
    constexpr std::string_view FIRST_CABLE = " MIDI 1";
    for (const RawMidiCable& cable : card.cables) {
        if (std::string_view(cable.name).ends_with(FIRST_CABLE))
            return &cable;
    }
    return card.cables.empty() ? nullptr : &card.cables.front();
}

std::vector<DeviceEntry> DevicesOf(const std::vector<RawMidiCard>& cards, const std::filesystem::path& sysfsRoot)
{
    std::vector<DeviceEntry> entries;
    for (const RawMidiCard& card : cards) {
        if (const RawMidiCable* cable = ChosenCable(card)) {
            // Example: card 2 with a chosen cable on device 0, subdevice 1 gives the key
            // "hw:2,0,1".
            entries.push_back({UnitName(card.name, card.card, sysfsRoot), "hw:" + std::to_string(card.card) + "," +
                                                                              std::to_string(cable->device) + "," +
                                                                              std::to_string(cable->subdevice)});
        }
    }
    return entries;
}

} // namespace dravo::winmm
