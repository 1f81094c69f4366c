#include "platform/winmm/backend_table.h"

#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/jack/jack_backend.h"

#include <cstdlib>

namespace dravo::winmm {

std::vector<IBackend*> BackendsFromList(std::string_view list)
{
    std::vector<IBackend*> backends;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "alsa")
            backends.push_back(&AlsaBackend());
        else if (name == "jack")
            backends.push_back(&JackBackend());
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return backends;
}

std::vector<IBackend*> DefaultBackends()
{
    const char* list = std::getenv("UPDATER_MIDI_BACKENDS");
    return BackendsFromList(list != nullptr ? list : "alsa,jack");
}

} // namespace dravo::winmm
