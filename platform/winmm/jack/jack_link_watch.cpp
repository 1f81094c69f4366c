/*
 * Watches that the connection between the device's own port and its peer stays up. The JACK
 * callbacks only append small records to m_records and ring m_doorbell; the thread started by
 * Start reads those records, asks the graph on overflow or every CHECK_EVERY, and when the peer
 * port, its client, the link or the server is gone it calls the lost function once and ends. Stop
 * sets the stop flag, rings and joins, so it is called before the client is closed.
 */
#include "platform/winmm/jack/jack_link_watch.h"

#include <array>
#include <cstring>
#include <string_view>

namespace dravo::winmm {

namespace {

// Hundreds of notifications between two looks of the watch thread; a burst larger
// than that sets the overflow flag, and the graph is asked instead.
constexpr std::size_t RECORD_BYTES = 4096;
constexpr std::size_t ID_BYTES = sizeof(jack_port_id_t);

// A record is the kind byte followed by two port ids in native byte order: 9 bytes with a 4-byte
// jack_port_id_t.
std::array<std::uint8_t, 1 + 2 * ID_BYTES> PortRecord(std::uint8_t kind, jack_port_id_t a, jack_port_id_t b)
{
    std::array<std::uint8_t, 1 + 2 * ID_BYTES> record{kind};
    std::memcpy(&record[1], &a, ID_BYTES);
    std::memcpy(&record[1 + ID_BYTES], &b, ID_BYTES);
    return record;
}

} // namespace

JackLinkWatch::JackLinkWatch(std::function<void()> lost)
    : m_lost(std::move(lost))
    , m_records(RECORD_BYTES)
{
}

JackLinkWatch::~JackLinkWatch()
{
    Stop();
}

void JackLinkWatch::Start(jack_client_t* client, const jack_port_t* own, std::string peer)
{
    // A second Start while the thread runs is ignored.
    if (m_thread.joinable())
        return;
    m_client = client;
    m_own = own;
    m_peer = std::move(peer);
    // For "synth:in" the peer's client is "synth"; the whole name when there is no ':'.
    m_peerClient = m_peer.substr(0, m_peer.find(':'));
    m_thread = std::thread([this] { Run(); });
}

void JackLinkWatch::Stop()
{
    // Set before ringing so that the woken thread sees it and returns.
    m_stop.store(true);
    m_doorbell.Ring();
    if (m_thread.joinable())
        m_thread.join();
}

void JackLinkWatch::Put(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) noexcept
{
    // A record that does not fit is dropped; the overflow flag makes Run check the graph instead.
    if (!m_records.Write(head, tail))
        m_overflow.store(true);
    m_doorbell.Ring();
}

void JackLinkWatch::PortRegistration(jack_port_id_t port, int registered) noexcept
{
    // The one id is written twice so that every port record has the same size.
    if (!registered)
        Put(PortRecord(PORT_GONE, port, port));
}

void JackLinkWatch::PortConnect(jack_port_id_t a, jack_port_id_t b, int connected) noexcept
{
    if (!connected)
        Put(PortRecord(LINK_GONE, a, b));
}

void JackLinkWatch::ClientRegistration(const char* name, int registered) noexcept
{
    if (registered || name == nullptr)
        return;
    // Capped at 255 so the length fits the record's second byte; the record is 2 + length bytes.
    const std::size_t length = strnlen(name, 255);
    const std::array<std::uint8_t, 2> head{CLIENT_GONE, static_cast<std::uint8_t>(length)};
    Put(head, std::span(reinterpret_cast<const std::uint8_t*>(name), length));
}

void JackLinkWatch::ServerGone() noexcept
{
    m_serverGone.store(true);
    m_doorbell.Ring();
}

void JackLinkWatch::Run()
{
    auto lastCheck = std::chrono::steady_clock::now();
    for (;;) {
        if (m_stop.load())
            return;
        // A server that shut down is not asked anything any more.
        bool stands = !m_serverGone.load() && ReadRecords();
        const auto now = std::chrono::steady_clock::now();
        // exchange clears the flag, so one overflow costs one graph check.
        if (stands && (m_overflow.exchange(false) || now - lastCheck >= CHECK_EVERY)) {
            lastCheck = now;
            stands = LinkStands();
        }
        if (!stands) {
            // Called on the watch thread; after it returns the thread ends, and Stop only joins.
            m_lost();
            return;
        }
        m_doorbell.Wait(CHECK_EVERY);
    }
}

bool JackLinkWatch::ReadRecords()
{
    std::array<std::uint8_t, 1 + 2 * ID_BYTES> port{};
    while (m_records.Readable() > 0) {
        std::uint8_t kind = 0;
        // Only the kind is peeked first: client records differ in length, port records do not.
        m_records.Peek(std::span(&kind, 1));
        if (kind == CLIENT_GONE) {
            std::array<std::uint8_t, 2 + 255> record{};
            std::array<std::uint8_t, 2> head{};
            m_records.Peek(head);
            // A client name of 5 bytes is read as a 7-byte record: kind, length, then the name.
            const std::size_t size = m_records.Read(std::span(record).first(2 + head[1]));
            const std::string_view name(reinterpret_cast<const char*>(&record[2]), size - 2);
            if (name == m_peerClient)
                return false;
            continue;
        }
        m_records.Read(port);
        jack_port_id_t a = 0;
        jack_port_id_t b = 0;
        std::memcpy(&a, &port[1], ID_BYTES);
        std::memcpy(&b, &port[1 + ID_BYTES], ID_BYTES);
        // A port gone with the peer's id, or with an unknown id while the peer's name no longer
        // resolves, ends the link.
        if (kind == PORT_GONE && IsPeer(a))
            return false;
        if (kind == LINK_GONE) {
            // By name: what jack_port_by_id gives need not be the pointer jack_port_register gave.
            const jack_port_t* first = jack_port_by_id(m_client, a);
            const jack_port_t* second = jack_port_by_id(m_client, b);
            if (first == nullptr || second == nullptr) {
                m_overflow.store(true); // a port already unknown: ask the graph
                continue;
            }
            const std::string_view ownName = jack_port_name(m_own);
            const std::string_view firstName = jack_port_name(first);
            const std::string_view secondName = jack_port_name(second);
            if ((firstName == ownName && secondName == m_peer) || (secondName == ownName && firstName == m_peer))
                return false;
        }
    }
    return true;
}

bool JackLinkWatch::IsPeer(jack_port_id_t port) const
{
    const jack_port_t* gone = jack_port_by_id(m_client, port);
    // The id no longer resolves, so the peer counts as gone only if its name does not resolve
    // either.
    if (gone == nullptr)
        return jack_port_by_name(m_client, m_peer.c_str()) == nullptr;
    return m_peer == jack_port_name(gone);
}

bool JackLinkWatch::LinkStands() const
{
    // The peer port must exist by name and still be connected to the device's own port.
    if (jack_port_by_name(m_client, m_peer.c_str()) == nullptr)
        return false;
    return jack_port_connected_to(m_own, m_peer.c_str()) != 0;
}

} // namespace dravo::winmm
