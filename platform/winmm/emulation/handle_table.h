// Open devices by handle. A handle is a number, never a pointer, so a stale or made-up
// handle finds nothing and the call returns MMSYSERR_INVALHANDLE instead of crashing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace dravo::winmm {

// Handle values of both directions come from one count.
std::uintptr_t NextHandleValue();

template <class Device>
class HandleTable {
public:
    ~HandleTable()
    {
        // Devices still open at exit: their threads end without further callbacks.
        for (auto& entry : m_devices) {
            if constexpr (requires { entry.second->Abandon(); })
                entry.second->Abandon();
        }
    }

    std::uintptr_t Reserve() { return NextHandleValue(); }

    void Insert(std::uintptr_t id, std::shared_ptr<Device> device)
    {
        std::lock_guard lock(m_mutex);
        m_devices[id] = std::move(device);
    }

    template <class Handle>
    std::shared_ptr<Device> Find(Handle handle) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_devices.end() ? nullptr : found->second;
    }

    template <class Handle>
    void Erase(Handle handle)
    {
        std::lock_guard lock(m_mutex);
        m_devices.erase(reinterpret_cast<std::uintptr_t>(handle));
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::uintptr_t, std::shared_ptr<Device>> m_devices;
};

} // namespace dravo::winmm
