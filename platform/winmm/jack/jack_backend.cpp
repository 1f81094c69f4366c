#include "platform/winmm/jack/jack_backend.h"

#include "platform/winmm/jack/jack_client.h"
#include "platform/winmm/jack/jack_midi_in.h"
#include "platform/winmm/jack/jack_midi_out.h"
#include "platform/winmm/jack/jack_names.h"

namespace dravo::winmm {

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
    std::vector<std::string> names;
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        std::string name = ports[i];
        if (!IsUpdaterJackClient(std::string_view(name).substr(0, name.find(':'))))
            names.push_back(std::move(name));
    }
    jack_free(ports);
    return JackDeviceEntries(names);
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
