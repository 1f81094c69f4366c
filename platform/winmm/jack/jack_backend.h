// JACK MIDI ports as WinMM devices: the layer's outputs are other clients' MIDI input
// ports, its inputs their MIDI output ports, in the server's port order. Each open
// device is a JACK client of its own (see jack_midi_out.h); the list comes from one
// port-less client per backend, kept open and made again after the server went away.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <jack/jack.h>

#include <memory>
#include <mutex>
#include <string>

namespace dravo::winmm {

class JackBackendImpl final : public IBackend {
public:
    // `server` empty: JACK's default server.
    explicit JackBackendImpl(std::string server);
    ~JackBackendImpl() override;

    std::vector<DeviceEntry> List(Direction direction) override;
    MMRESULT OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver) override;
    MMRESULT OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver) override;

private:
    static void ListerShutdown(void* self);

    std::string m_server;
    std::mutex m_mutex;
    jack_client_t* m_lister = nullptr;
    std::atomic<bool> m_listerGone{false};
};

IBackend& JackBackend();
std::unique_ptr<IBackend> MakeJackBackend(std::string server);

} // namespace dravo::winmm
