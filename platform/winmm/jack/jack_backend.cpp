#include "platform/winmm/jack/jack_backend.h"

#include "platform/winmm/jack/jack_client.h"
#include "platform/winmm/jack/jack_midi_in.h"
#include "platform/winmm/jack/jack_midi_out.h"
#include "platform/winmm/jack/jack_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dravo::winmm {

namespace {

// A port's aliases (PipeWire gives its bridge ports two); none when it has gone.
std::vector<std::string> AliasesOf(jack_client_t* client, const char* portName)
{
    const jack_port_t* port = jack_port_by_name(client, portName);
    if (port == nullptr)
        return {};
    // jack_port_get_aliases writes up to jack_port_name_size() bytes into each of two buffers.
    const std::size_t size = static_cast<std::size_t>(std::max(jack_port_name_size(), 1));
    std::vector<char> first(size, '\0');
    std::vector<char> second(size, '\0');
    char* buffers[2] = {first.data(), second.data()};
    const int count = jack_port_get_aliases(port, buffers);
    std::vector<std::string> aliases;
    for (int i = 0; i < count && i < 2; ++i)
        aliases.emplace_back(buffers[i], strnlen(buffers[i], size));
    return aliases;
}

} // namespace

JackBackendImpl::JackBackendImpl(std::string server)
    : m_server(std::move(server))
{
}

JackBackendImpl::~JackBackendImpl()
{
    CloseJackClient(m_lister);
}

void JackBackendImpl::ListerShutdown(void* self)
{
    static_cast<JackBackendImpl*>(self)->m_listerGone.store(true);
}

std::vector<DeviceEntry> JackBackendImpl::List(Direction direction)
{
    std::lock_guard lock(m_mutex);
    if (m_lister != nullptr && m_listerGone.load()) {
        CloseJackClient(m_lister);
        m_lister = nullptr;
    }
    if (m_lister == nullptr) {
        m_listerGone.store(false);
        m_lister = OpenJackClient(m_server, "list");
        if (m_lister == nullptr)
            return {}; // no server: no devices
        // Not activated: it takes no part in the server's cycles, and a dead server is
        // still reported (jack_get_ports would give a killed server's stale ports).
        jack_on_shutdown(m_lister, ListerShutdown, this);
    }
    // Our outputs feed other clients' input ports, and the other way round.
    const unsigned long flags = direction == Direction::Output ? JackPortIsInput : JackPortIsOutput;
    const char** ports = jack_get_ports(m_lister, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    std::vector<JackPort> found;
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        std::string name = ports[i];
        if (!IsUpdaterJackClient(std::string_view(name).substr(0, name.find(':'))))
            found.push_back({std::move(name), AliasesOf(m_lister, ports[i])});
    }
    jack_free(ports);
    return JackDeviceEntries(found);
}

MMRESULT JackBackendImpl::OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver)
{
    return JackMidiOut::Open(m_server, device.key, driver);
}

MMRESULT JackBackendImpl::OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver)
{
    return JackMidiIn::Open(m_server, device.key, sink, driver);
}

IBackend& JackBackend()
{
    static JackBackendImpl backend{std::string()};
    return backend;
}

std::unique_ptr<IBackend> MakeJackBackend(std::string server)
{
    return std::make_unique<JackBackendImpl>(std::move(server));
}

} // namespace dravo::winmm
