// Sixteen output ports addressed by slot, each with a device index and a mute flag.
#pragma once

#include "midi/dx_mout.h"

#include <array>
#include <cstdint>
#include <span>

namespace dravo {

class CDxMOutSet {
public:
    static constexpr int SLOT_COUNT = 16;
    // Marks a slot without a device; the set therefore cannot address the MIDI mapper.
    static constexpr std::int32_t NO_DEVICE = -1;

    // Counts the output devices once; every slot starts without a device, not muted.
    CDxMOutSet();

    // A slot outside 0..15 is ignored by every operation (results 0).
    void SetDevice(int slot, std::int32_t deviceIndex);
    void SetMute(int slot, std::int32_t value);
    // Opens the slots with a device in slot order; stops at the first refusal
    // (0), leaving the slots opened before it open.
    int OpenAll();
    int CloseAll();
    // A muted slot takes no messages and reports 1.
    int SendLong(int slot, MIDIHDR* header);
    int SendShort(int slot, std::uint32_t message);
    int SendShort(int slot, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // All Notes Off on `channel`, or on all sixteen channels for 16 and above;
    // also on a muted slot.
    void AllNotesOff(int slot, std::uint32_t channel);
    // The count taken at construction.
    std::int32_t GetDeviceCount() const;
    void GetDeviceName(int slot, std::int32_t deviceIndex, std::span<char> name) const;

private:
    static bool IsSlot(int slot) { return slot >= 0 && slot < SLOT_COUNT; }
    bool IsMuted(int slot) const { return m_mute[static_cast<std::size_t>(slot)] != 0; }
    CDxMOut& Port(int slot) { return m_ports[static_cast<std::size_t>(slot)]; }

    std::array<std::int32_t, SLOT_COUNT> m_mute{};
    std::array<CDxMOut, SLOT_COUNT> m_ports;
    std::array<std::int32_t, SLOT_COUNT> m_slotDevice{};
    std::int32_t m_deviceCount = 0;
};

} // namespace dravo
