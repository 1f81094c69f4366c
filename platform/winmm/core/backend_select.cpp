/*
 * Chooses the backends behind the WinMM calls once, from UPDATER_MIDI_BACKENDS or "alsa,jack" when
 * it is unset, and caches the list under a mutex. UseBackends replaces the cached list, and
 * ResetBackends clears it so the next ActiveBackends reads the environment again.
 */
#include "platform/winmm/core/backend_select.h"

#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/fake/fake_backend.h"
#include "platform/winmm/jack/jack_backend.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace dravo::winmm {

namespace {

std::mutex g_mutex;
std::optional<std::vector<IBackend*>> g_chosen;

} // namespace

std::vector<IBackend*> BackendsFromList(std::string_view list)
{
    std::vector<IBackend*> backends;
    // Example: "fake,oss,alsa" gives the fake backend and then ALSA; "oss" is skipped. Repeated
    // names add the same backend twice.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "alsa")
            backends.push_back(&AlsaBackend());
        else if (name == "jack")
            backends.push_back(&JackBackend());
        else if (name == "fake")
            backends.push_back(&FakeBackend::Global());
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return backends;
}

std::vector<IBackend*> ActiveBackends()
{
    std::lock_guard lock(g_mutex);
    if (!g_chosen) {
        // The variable is read only when nothing is cached, so a change to it counts only after
        // ResetBackends.
        const char* list = std::getenv("UPDATER_MIDI_BACKENDS");
        // A set but empty variable yields no backends at all, not the default.
        g_chosen = BackendsFromList(list != nullptr ? list : "alsa,jack");
    }
    // A copy is returned, so callers use it after the lock is released.
    return *g_chosen;
}

void UseBackends(std::vector<IBackend*> backends)
{
    std::lock_guard lock(g_mutex);
    g_chosen = std::move(backends);
}

void ResetBackends()
{
    std::lock_guard lock(g_mutex);
    g_chosen.reset();
}

} // namespace dravo::winmm
