// A JACK output device: a client of our own with one MIDI output port connected to
// the chosen port of another client. Write hands the message to the process callback
// through a lock-free slot; the callback puts it into the port buffer as one event.
// Whether the unit is still there is the link watch's to say (jack_link_watch.h).
#pragma once

#include "platform/winmm/emulation/backend.h"
#include "platform/winmm/emulation/doorbell.h"
#include "platform/winmm/jack/jack_link_watch.h"

#include <jack/jack.h>

#include <atomic>
#include <string>

namespace dravo::winmm {

class JackMidiOut final : public IOutputDriver {
public:
    static MMRESULT Open(const std::string& server, const std::string& target, std::unique_ptr<IOutputDriver>& driver);
    ~JackMidiOut() override;

    MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) override;
    void WakeWriter() noexcept override;
    std::size_t MaxMessageSize() const noexcept override;
    bool Lost() const noexcept override;

    // Our own port's full name (tests connect it directly).
    std::string PortName() const;

private:
    enum Slot : int { EMPTY, PENDING, BUSY, WRITTEN, REFUSED };

    explicit JackMidiOut(std::string target);
    MMRESULT Connect(const std::string& server);
    static int Process(jack_nframes_t frames, void* self);
    static void Shutdown(void* self);
    static void PortRegistration(jack_port_id_t port, int registered, void* self);
    void MarkLost() noexcept;
    static void PortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    static void ClientRegistration(const char* name, int registered, void* self);

    std::string m_target;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    // The message in the slot; written before the slot turns PENDING.
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::atomic<int> m_slot{EMPTY};
    std::atomic<std::size_t> m_maxEvent{0}; // 0 until the first cycle
    std::atomic<bool> m_lost{false};
    Doorbell m_doorbell;
    JackLinkWatch m_watch;
};

} // namespace dravo::winmm
