/*
 * Serves the unit on a WinMM-layer MIDI input and output chosen by exact name. Open finds both
 * devices, opens the output, hooks input arrival and loss to this object, starts input, and only
 * then starts the sender thread. Arrivals are copied into fromHost and ring the shared doorbell.
 * The sender thread takes whole frames from toHost and sends each in order.
 */
#include "sim/program/winmm_unit_ports.h"

#include "midi/device_name.h"

#include <array>
#include <chrono>

namespace dravo::sim {
namespace {

// How often the sender looks for an answer: the unit's thread does not wake it.
constexpr auto SEND_POLL = std::chrono::milliseconds(1);

// Gives the first device index whose listed name equals `device` exactly, or -1 when none does.
template <typename Port>
std::int32_t FindDevice(const std::string& device)
{
    const std::int32_t count = Port::GetDeviceCount();
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<char, DEVICE_NAME_CAPACITY> name{};
        Port::GetDeviceName(i, name);
        if (device == name.data())
            return i;
    }
    return -1;
}

} // namespace

CWinmmUnitPorts::CWinmmUnitPorts(const std::string& device, ByteRing& fromHost, ByteRing& toHost,
                                 winmm::Doorbell& wakeup)
    : m_device(device)
    , m_fromHost(fromHost)
    , m_toHost(toHost)
    , m_wakeup(wakeup)
{
}

std::unique_ptr<CWinmmUnitPorts> CWinmmUnitPorts::Open(const std::string& device, ByteRing& fromHost, ByteRing& toHost,
                                                       winmm::Doorbell& wakeup, std::string& error)
{
    // Plain new, because the constructor is private. An early return below destroys the object
    // through `ports`; the sender is not yet started then, so the destructor skips the join.
    std::unique_ptr<CWinmmUnitPorts> ports(new CWinmmUnitPorts(device, fromHost, toHost, wakeup));
    const std::int32_t input = FindDevice<CDxMIn>(device);
    const std::int32_t output = FindDevice<CDxMOut>(device);
    if (input < 0 || output < 0) {
        error = "no MIDI input and output named \"" + device + "\"";
        return nullptr;
    }
    if (ports->m_out.Open(output) == 0) {
        error = "the MIDI output \"" + device + "\" could not be opened";
        return nullptr;
    }
    ports->m_in.SetDeviceIndex(input);
    // The callbacks are set before Start, so no arrival comes in without a handler.
    ports->m_in.SetArrivalNotify(&OnArrival, ports.get());
    ports->m_in.SetLostNotify(&OnLost, ports.get());
    if (ports->m_in.Start() == 0) {
        error = "the MIDI input \"" + device + "\" could not be opened";
        return nullptr;
    }
    // The sender starts last, once nothing else can fail.
    ports->m_sender = std::thread([p = ports.get()] { p->SendLoop(); });
    return ports;
}

CWinmmUnitPorts::~CWinmmUnitPorts()
{
    // The sender is stopped and joined before input and output close, so it never sends on a
    // closed output.
    m_stop.store(true);
    if (m_sender.joinable())
        m_sender.join();
    m_in.Stop();
    m_out.Close();
}

void CWinmmUnitPorts::OnArrival(void* self)
{
    static_cast<CWinmmUnitPorts*>(self)->TakeArrived();
}

void CWinmmUnitPorts::OnLost(void* self)
{
    static_cast<CWinmmUnitPorts*>(self)->m_wakeup.Ring();
}

// On the input's callback thread, the ring's one producer.
void CWinmmUnitPorts::TakeArrived()
{
    for (;;) {
        const std::span<const std::uint8_t> message = m_in.Front();
        if (message.empty())
            break;
        // A message that does not fit in the ring is counted as dropped but still popped, so the
        // input queue keeps moving; the doorbell rings once for the whole batch.
        if (!m_fromHost.Write(message))
            m_dropped.fetch_add(message.size());
        m_in.PopFront();
    }
    m_wakeup.Ring();
}

// The output ring's one consumer.
void CWinmmUnitPorts::SendLoop()
{
    std::vector<std::uint8_t> message;
    // A local doorbell nobody else rings, so its Wait serves only as a pause of SEND_POLL between
    // looks at the ring.
    winmm::Doorbell idle;
    while (!m_stop.load()) {
        std::uint32_t length = 0;
        // A frame is written whole: its header means its bytes are there too.
        if (PeekFrameLength(m_toHost, length)) {
            // Sending() stays true while the ring still holds bytes after a send, so it reads
            // false only once the output ring is drained.
            m_sending.store(true);
            m_toHost.Skip(FRAME_HEADER);
            message.resize(length);
            m_toHost.Read(message);
            // An answer the host did not take in time is lost, as on a cable; the unit goes on.
            if (!message.empty() && m_out.SendCopy(message) == 0)
                m_failedSends.fetch_add(1);
            m_sending.store(m_toHost.Readable() != 0);
        } else {
            m_sending.store(false);
            idle.Wait(SEND_POLL);
        }
        // Counts every round, busy or idle.
        m_cycles.fetch_add(1);
    }
}

} // namespace dravo::sim
