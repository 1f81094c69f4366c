/*
 * Caches the list of backends behind the WinMM calls, filled from DefaultBackends on first use or
 * set directly by UseBackends. Changing or clearing it also drops the kept device lists, because
 * device ids depend on which backends are chosen.
 */
#include "platform/winmm/calls/backend_select.h"

#include "platform/winmm/calls/device_list.h"

#include <mutex>
#include <optional>

namespace dravo::winmm {

namespace {

std::mutex g_mutex;
std::optional<std::vector<IBackend*>> g_chosen;

} // namespace

std::vector<IBackend*> ActiveBackends()
{
    std::lock_guard lock(g_mutex);
    // A copy is returned, so callers walk the list without holding the lock.
    if (!g_chosen)
        g_chosen = DefaultBackends();
    return *g_chosen;
}

void UseBackends(std::vector<IBackend*> backends)
{
    {
        std::lock_guard lock(g_mutex);
        g_chosen = std::move(backends);
    }
    // Called after the lock is released, so g_mutex and the device-list mutex are never held
    // together.
    ForgetDeviceLists();
}

void ResetBackends()
{
    {
        std::lock_guard lock(g_mutex);
        g_chosen.reset();
    }
    ForgetDeviceLists();
}

} // namespace dravo::winmm
