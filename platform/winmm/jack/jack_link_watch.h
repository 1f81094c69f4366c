// Whether the link between one of our ports and the unit's port still stands, decided
// on a thread of the layer's own. JACK's notifications (a port unregistered, a
// connection removed, a client gone, the server shut down) only put a small record
// into a lock-free ring, or set a flag, and ring a doorbell; the watch thread reads
// them, asks the server what the ports are called, and reports a loss once.
//
// A killed peer's ports stay in jackd's graph for seconds, until the server has given
// up on the dead client, so asking whether the port is still there would find it; the
// notifications come within milliseconds and name the port, whose name can still be
// read then. The watch also asks the graph itself every CHECK_EVERY, for a loss no
// notification shows.
#pragma once

#include "platform/winmm/emulation/byte_ring.h"
#include "platform/winmm/emulation/doorbell.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>

namespace dravo::winmm {

class JackLinkWatch {
public:
    static constexpr std::chrono::milliseconds CHECK_EVERY{250};

    // `lost` runs once, on the watch thread, when the link is found gone.
    explicit JackLinkWatch(std::function<void()> lost);
    ~JackLinkWatch();
    JackLinkWatch(const JackLinkWatch&) = delete;
    JackLinkWatch& operator=(const JackLinkWatch&) = delete;

    // Starts watching the link between `own` and the port named `peer`, once the
    // connection was made. Notifications that came before are read then.
    void Start(jack_client_t* client, const jack_port_t* own, std::string peer);
    // Ends the watch thread and waits for it: called before the client is deactivated.
    void Stop();

    // From JACK's callbacks, one thread at a time (the client's notification thread):
    // no lock, no allocation, no call into JACK.
    void PortRegistration(jack_port_id_t port, int registered) noexcept;
    void PortConnect(jack_port_id_t a, jack_port_id_t b, int connected) noexcept;
    void ClientRegistration(const char* name, int registered) noexcept;
    // From the shutdown callback: no call into JACK any more, the link is lost.
    void ServerGone() noexcept;

private:
    enum Record : std::uint8_t { PORT_GONE, LINK_GONE, CLIENT_GONE };

    void Put(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail = {}) noexcept;
    void Run();
    // False once a record read says that the link is gone.
    bool ReadRecords();
    bool IsPeer(jack_port_id_t port) const;
    bool LinkStands() const;

    std::function<void()> m_lost;
    jack_client_t* m_client = nullptr;
    const jack_port_t* m_own = nullptr;
    std::string m_peer;
    std::string m_peerClient;
    ByteRing m_records;
    std::atomic<bool> m_overflow{false};
    std::atomic<bool> m_serverGone{false};
    std::atomic<bool> m_stop{false};
    Doorbell m_doorbell;
    std::thread m_thread;
};

} // namespace dravo::winmm
