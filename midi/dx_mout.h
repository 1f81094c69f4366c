// One MIDI output device of WinMM: opened by index, long (SysEx) messages sent
// synchronously, short messages, and the list of output devices.
#pragma once

#include "midi/send_line.h"
#include "platform/api/winapi.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace dravo {

// The slowest link a unit may sit behind: 31,250 baud, ten bits a byte.
inline constexpr std::uint64_t SLOW_LINK_BYTES_PER_SECOND = 3125;
// Added to the transfer time, for the driver and the device to start.
inline constexpr DWORD SEND_MARGIN_MS = 1000;
// How long a device gets to hand a header back after midiOutReset.
inline constexpr DWORD RESET_WAIT_MS = 1000;
// How long a close waits for a send still inside midiOutLongMsg to return
// after the reset; past it the device is closed when the call returns.
inline constexpr DWORD CLOSE_CALL_WAIT_MS = 50;
// How long a send waits in real time for midiOutLongMsg to return before it
// looks at the clock: a driver that queues the message returns at once.
inline constexpr DWORD CALL_RETURN_GRACE_MS = 250;

// How long SendLong waits for a message of `length` bytes to be sent.
constexpr DWORD SendTimeLimitMs(std::uint64_t length)
{
    const std::uint64_t transfer = (length * 1000 + SLOW_LINK_BYTES_PER_SECOND - 1) / SLOW_LINK_BYTES_PER_SECOND;
    const std::uint64_t limit = transfer + SEND_MARGIN_MS;
    constexpr std::uint64_t longest = 0xFFFFFFFFu;
    return static_cast<DWORD>(limit < longest ? limit : longest);
}

class CDxMOut {
public:
    CDxMOut();
    ~CDxMOut();
    CDxMOut(const CDxMOut&) = delete;
    CDxMOut& operator=(const CDxMOut&) = delete;

    // 1 when the port holds device `deviceIndex` afterwards (-1 is the MIDI mapper), 0 when refused.
    int Open(std::int32_t deviceIndex);
    // 1 when a device was held and has been let go, 0 when the port was closed
    // already. A device that refuses to close while a message is still going
    // out is reset and asked again; one that still refuses is kept and closed
    // by the next Open or Close, never forgotten while open. A device still
    // inside a send after the reset and CLOSE_CALL_WAIT_MS is closed by the
    // port's send line when that call returns: Close never waits for it.
    int Close();
    // Sends the whole message the caller's header describes (dwFlags 0) and waits
    // until the device has finished with it: 1 when sent, 0 when not (also when the
    // device, handing the header back, then says it is gone). The wait ends at the
    // device's done notification and is bounded by SendTimeLimitMs, also with a
    // driver whose midiOutLongMsg returns only when the data is out (the call runs
    // on the port's send line); a device that runs over it is reset. While a send
    // given up on is still inside the driver, every further send fails at once.
    // Called on several threads at once; each call waits for its own header only.
    int SendLong(MIDIHDR* header);
    // SendLong of a copy of `message` in a header of its own on the heap. A
    // device that never hands the header back may write to it at any time
    // later, so such a header and its bytes are left to it, never reused.
    int SendCopy(std::span<const std::uint8_t> message);
    // A device is held: a send now goes to it (unless the system refuses).
    bool IsOpen() const { return m_handle.load() != nullptr; }
    // `message`: status in the lowest byte, then the two data bytes.
    int SendShort(std::uint32_t message);
    int SendShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // The device told a send that it is gone (MMSYSERR_NODRIVER): unplugged, or its
    // port or server went away. Kept until the next Open.
    bool DeviceLost() const { return m_lost.load(); }

    static std::int32_t GetDeviceCount();
    // Writes the device's product name, terminated, into `name` (at least
    // DEVICE_NAME_CAPACITY characters); a name is never shortened.
    static void GetDeviceName(std::int32_t deviceIndex, std::span<char> name);

private:
    // Senders on the worker and timer threads read it while the window thread opens and closes.
    std::atomic<HMIDIOUT> m_handle{nullptr};
    std::int32_t m_deviceIndex = 0;
    // A device that would not close; only the window thread touches it.
    HMIDIOUT m_unclosed = nullptr;
    // Raised by the device's done notification (MOM_DONE); kept for the
    // process's life, as a device may still hand a header back after the port is gone.
    HANDLE m_doneEvent = nullptr;
    // Sends under way on any thread.
    std::atomic<int> m_sending{0};
    // Where midiOutLongMsg is called; destroyed first, so a call that never
    // returns is left to its thread.
    CSendLine m_line;
    std::atomic<bool> m_lost{false};

    // Notes a device that is gone; true when `result` is a success.
    bool Check(MMRESULT result);

    bool CloseDevice(HMIDIOUT handle);
    // Until midiOutLongMsg has returned and the header is done or refused, at
    // most `limitMs` after `start` on the clock.
    bool WaitFinished(const CLongCall& call, MIDIHDR& header, DWORD start, DWORD limitMs) const;
    static void CALLBACK OnDeviceMessage(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                         DWORD_PTR param2);
};

} // namespace dravo
