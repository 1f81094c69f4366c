#include "midi/dx_mout.h"

#include "midi/device_name.h"
#include "midi/poll_wait.h"

#include <atomic>

namespace dravo {
namespace {

constexpr UINT HEADER_SIZE = sizeof(MIDIHDR);

// The device sets MHDR_DONE from a thread of its own.
bool IsDone(MIDIHDR& header)
{
    return (std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire) & MHDR_DONE) != 0;
}

bool WaitDone(MIDIHDR& header, DWORD limitMs)
{
    return PollUntil([&header] { return IsDone(header); }, limitMs);
}

} // namespace

CDxMOut::~CDxMOut()
{
    Close();
}

int CDxMOut::Open(std::int32_t deviceIndex)
{
    if (m_handle.load() != nullptr) {
        if (deviceIndex == m_deviceIndex)
            return 1;
        Close();
    }
    m_deviceIndex = deviceIndex;
    HMIDIOUT handle = nullptr;
    // -1 reaches the platform as MIDI_MAPPER.
    if (midiOutOpen(&handle, static_cast<UINT>(deviceIndex), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return 0;
    m_handle.store(handle);
    return 1;
}

int CDxMOut::Close()
{
    const HMIDIOUT handle = m_handle.exchange(nullptr);
    if (handle == nullptr)
        return 0;
    midiOutClose(handle);
    return 1;
}

int CDxMOut::SendLong(MIDIHDR* header)
{
    // One handle for the whole send: the reset and unprepare below must reach
    // the device that took the message, even if the window closes the port meanwhile.
    const HMIDIOUT handle = m_handle.load();
    if (handle == nullptr || header == nullptr)
        return 0;
    if (midiOutPrepareHeader(handle, header, HEADER_SIZE) != MMSYSERR_NOERROR)
        return 0;
    if (midiOutLongMsg(handle, header, HEADER_SIZE) != MMSYSERR_NOERROR) {
        midiOutUnprepareHeader(handle, header, HEADER_SIZE);
        return 0;
    }
    if (WaitDone(*header, SendTimeLimitMs(header->dwBufferLength))) {
        midiOutUnprepareHeader(handle, header, HEADER_SIZE);
        return 1;
    }
    // The device is stuck on this message; a reset makes it hand every header back.
    midiOutReset(handle);
    if (!WaitDone(*header, RESET_WAIT_MS)) {
        // The device may still read the header and the bytes behind it. Leaving
        // the header prepared (the driver's bookkeeping leaks) is the safe choice:
        // unpreparing would tell the driver the memory is free for other use.
        return 0;
    }
    midiOutUnprepareHeader(handle, header, HEADER_SIZE);
    return 0;
}

int CDxMOut::SendShort(std::uint32_t message)
{
    const HMIDIOUT handle = m_handle.load();
    if (handle == nullptr)
        return 0;
    return midiOutShortMsg(handle, message) == MMSYSERR_NOERROR ? 1 : 0;
}

int CDxMOut::SendShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return SendShort(static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(data1) << 8
        | static_cast<std::uint32_t>(data2) << 16);
}

std::int32_t CDxMOut::GetDeviceCount()
{
    return static_cast<std::int32_t>(midiOutGetNumDevs());
}

void CDxMOut::GetDeviceName(std::int32_t deviceIndex, std::span<char> name)
{
    MIDIOUTCAPSA caps{};
    const MMRESULT result = midiOutGetDevCapsA(static_cast<UINT>(deviceIndex), &caps, sizeof(caps));
    CopyDeviceName(result == MMSYSERR_NOERROR ? caps.szPname : nullptr, sizeof(caps.szPname), name);
}

} // namespace dravo
