// Live handles of one kind of port. A handle is a number we hand out, never a
// pointer we would dereference: whatever value the caller passes is looked up
// first. Guarded by the session lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace dravo::simdll {

// MIDI handles of both directions come from one counter, so an input handle
// passed to an output call is refused.
std::uintptr_t NextHandleValue();

template <typename Port>
class CHandleTable {
public:
    std::uintptr_t Add(std::shared_ptr<Port> port)
    {
        const std::uintptr_t value = NextHandleValue();
        m_ports.emplace(value, std::move(port));
        return value;
    }
    // For a port that must know its handle before it is listed.
    void Add(const void* handle, std::shared_ptr<Port> port)
    {
        m_ports.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(port));
    }
    std::shared_ptr<Port> Find(const void* handle) const
    {
        const auto found = m_ports.find(reinterpret_cast<std::uintptr_t>(handle));
        return found == m_ports.end() ? nullptr : found->second;
    }
    void Remove(const void* handle) { m_ports.erase(reinterpret_cast<std::uintptr_t>(handle)); }

private:
    std::map<std::uintptr_t, std::shared_ptr<Port>> m_ports;
};

} // namespace dravo::simdll
