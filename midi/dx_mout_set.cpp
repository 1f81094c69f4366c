/*
 * Maps each slot to an output device index, opens and closes the slots that have one, and routes
 * sends through each slot's CDxMOut port. An out-of-range slot is ignored by the setters and makes
 * a send return 0. A slot IsMuted reports returns 1 without sending, so callers see success.
 */
#include "midi/dx_mout_set.h"

namespace dravo {
namespace {

constexpr std::uint8_t CONTROL_CHANGE = 0xB0;
constexpr std::uint8_t ALL_NOTES_OFF = 0x7B;
constexpr std::uint32_t CHANNEL_COUNT = 16;

} // namespace

CDxMOutSet::CDxMOutSet()
    : m_deviceCount(CDxMOut::GetDeviceCount())
{
    // NO_DEVICE marks an empty slot; OpenAll and CloseAll skip such slots.
    m_slotDevice.fill(NO_DEVICE);
    m_mute.fill(0);
}

void CDxMOutSet::SetDevice(int slot, std::int32_t deviceIndex)
{
    if (IsSlot(slot))
        m_slotDevice[static_cast<std::size_t>(slot)] = deviceIndex;
}

void CDxMOutSet::SetMute(int slot, std::int32_t value)
{
    if (IsSlot(slot))
        m_mute[static_cast<std::size_t>(slot)] = value;
}

int CDxMOutSet::OpenAll()
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        const std::int32_t device = m_slotDevice[static_cast<std::size_t>(slot)];
        if (device == NO_DEVICE)
            continue;
        // Stops at the first refused open: earlier slots stay open and later slots are not tried.
        if (Port(slot).Open(device) == 0)
            return 0;
    }
    return 1;
}

int CDxMOutSet::CloseAll()
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (m_slotDevice[static_cast<std::size_t>(slot)] != NO_DEVICE)
            Port(slot).Close();
    }
    return 1;
}

int CDxMOutSet::SendLong(int slot, MIDIHDR* header)
{
    if (!IsSlot(slot))
        return 0;
    return IsMuted(slot) ? 1 : Port(slot).SendLong(header);
}

int CDxMOutSet::SendShort(int slot, std::uint32_t message)
{
    if (!IsSlot(slot))
        return 0;
    return IsMuted(slot) ? 1 : Port(slot).SendShort(message);
}

int CDxMOutSet::SendShort(int slot, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (!IsSlot(slot))
        return 0;
    return IsMuted(slot) ? 1 : Port(slot).SendShort(status, data1, data2);
}

void CDxMOutSet::AllNotesOff(int slot, std::uint32_t channel)
{
    if (!IsSlot(slot))
        return;
    // A channel of 16 or more means every channel: 20 gives first 0 and last 15, so sixteen
    // messages go out, while 3 gives one message with status 0xB3.
    const std::uint32_t first = channel < CHANNEL_COUNT ? channel : 0;
    const std::uint32_t last = channel < CHANNEL_COUNT ? channel : CHANNEL_COUNT - 1;
    for (std::uint32_t ch = first; ch <= last; ++ch)
        Port(slot).SendShort(static_cast<std::uint8_t>(CONTROL_CHANGE | ch), ALL_NOTES_OFF, 0);
}

std::int32_t CDxMOutSet::GetDeviceCount() const
{
    return m_deviceCount;
}

void CDxMOutSet::GetDeviceName(int, std::int32_t deviceIndex, std::span<char> name) const
{
    CDxMOut::GetDeviceName(deviceIndex, name);
}

} // namespace dravo
