#include "midi/dx_mout.h"

#include "midi/device_name.h"
#include "midi/poll_wait.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace dravo {
namespace {

constexpr UINT HEADER_SIZE = sizeof(MIDIHDR);

// The device sets MHDR_DONE from a thread of its own.
bool IsDone(MIDIHDR& header)
{
    return (std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire) & MHDR_DONE) != 0;
}

// The call has returned, and the device is done with the header or refused it.
bool Finished(const CLongCall& call, MIDIHDR& header)
{
    return CSendLine::Returned(call) && (CSendLine::Result(call) != MMSYSERR_NOERROR || IsDone(header));
}
// How long a wait for the done notification lasts before the flag is looked at
// again: covers a notification another sender's wait took (one event serves every
// sender of the port), never the usual way a send ends.
constexpr DWORD DONE_RECHECK_MS = 10;

// How often, and how far apart, a refused close is tried again after a reset.
constexpr int CLOSE_TRIES = 3;
constexpr DWORD CLOSE_RETRY_WAIT_MS = RESET_WAIT_MS;

// A header with the bytes it describes, in one heap block of their own.
struct OwnedSend {
    MIDIHDR header{};
    std::unique_ptr<std::uint8_t[]> bytes;
};

// Sends whose device never handed the header back. Kept for the life of the
// process, reachable, so the memory is never reused and never reported leaked.
void Abandon(std::unique_ptr<OwnedSend> send)
{
    static std::mutex mutex;
    static auto* abandoned = new std::vector<std::unique_ptr<OwnedSend>>();
    const std::lock_guard lock(mutex);
    abandoned->push_back(std::move(send));
}

// Counts a send for the time it runs.
class CSendCount {
public:
    explicit CSendCount(std::atomic<int>& count)
        : m_count(count)
    {
        m_count.fetch_add(1);
    }
    ~CSendCount() { m_count.fetch_sub(1); }
    CSendCount(const CSendCount&) = delete;
    CSendCount& operator=(const CSendCount&) = delete;

private:
    std::atomic<int>& m_count;
};

} // namespace

CDxMOut::CDxMOut()
    : m_doneEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

CDxMOut::~CDxMOut()
{
    Close();
}

void CALLBACK CDxMOut::OnDeviceMessage(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    // On the device's thread: only what a MIDI callback may do.
    if (message == MOM_DONE && instance != 0)
        SetEvent(reinterpret_cast<HANDLE>(instance));
}

int CDxMOut::Open(std::int32_t deviceIndex)
{
    // A device left open by a refused close may allow only one open.
    if (m_unclosed != nullptr && CloseDevice(m_unclosed))
        m_unclosed = nullptr;
    if (m_handle.load() != nullptr) {
        if (deviceIndex == m_deviceIndex)
            return 1;
        Close();
    }
    m_deviceIndex = deviceIndex;
    m_lost.store(false);
    HMIDIOUT handle = nullptr;
    // -1 reaches the platform as MIDI_MAPPER. Without an event the sends poll the done flag.
    const MMRESULT opened = m_doneEvent != nullptr
                                ? midiOutOpen(&handle, static_cast<UINT>(deviceIndex),
                                              reinterpret_cast<DWORD_PTR>(&OnDeviceMessage),
                                              reinterpret_cast<DWORD_PTR>(m_doneEvent), CALLBACK_FUNCTION)
                                : midiOutOpen(&handle, static_cast<UINT>(deviceIndex), 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR)
        return 0;
    m_handle.store(handle);
    return 1;
}

int CDxMOut::Close()
{
    if (m_unclosed != nullptr && CloseDevice(m_unclosed))
        m_unclosed = nullptr;
    // From here on no new send starts on this device.
    const HMIDIOUT handle = m_handle.exchange(nullptr);
    if (handle == nullptr)
        return 0;
    if (m_line.Busy(handle)) {
        // Closing a device inside midiOutLongMsg is not safe; the reset makes a
        // driver that sends synchronously give the header back and return.
        const DWORD start = timeGetTime();
        midiOutReset(handle);
        m_line.WaitFree(handle, CLOSE_CALL_WAIT_MS);
        if (!PollUntilFrom([this, handle] { return !m_line.Busy(handle); }, start, CLOSE_CALL_WAIT_MS) &&
            m_line.CloseWhenFree(handle))
            return 1;
    }
    if (!CloseDevice(handle))
        m_unclosed = handle;
    return 1;
}

bool CDxMOut::CloseDevice(HMIDIOUT handle)
{
    for (int attempt = 0; attempt < CLOSE_TRIES; ++attempt) {
        // Only a device still playing stays open; after any other answer the handle is gone.
        if (midiOutClose(handle) != MIDIERR_STILLPLAYING)
            return true;
        // A send on another thread (an automatic answer of the timer's) still
        // holds a header: the reset hands it back and that send finishes.
        midiOutReset(handle);
        PollUntil([this] { return m_sending.load() == 0; }, CLOSE_RETRY_WAIT_MS);
    }
    return false;
}

int CDxMOut::SendLong(MIDIHDR* header)
{
    // One handle for the whole send: the reset and unprepare below must reach
    // the device that took the message, even if the window closes the port meanwhile.
    const CSendCount counted(m_sending);
    const HMIDIOUT handle = m_handle.load();
    if (handle == nullptr || header == nullptr || m_line.Wedged())
        return 0;
    if (midiOutPrepareHeader(handle, header, HEADER_SIZE) != MMSYSERR_NOERROR)
        return 0;
    const DWORD start = timeGetTime();
    const std::shared_ptr<CLongCall> call = m_line.Queue(handle, header);
    if (call == nullptr) {
        midiOutUnprepareHeader(handle, header, HEADER_SIZE);
        return 0;
    }
    if (WaitFinished(*call, *header, start, SendTimeLimitMs(header->dwBufferLength))) {
        // A device that went away hands its headers back done, sent or not; it says
        // so here, and then the message does not count as sent.
        const bool sent = Check(CSendLine::Result(*call));
        const bool unprepared = Check(midiOutUnprepareHeader(handle, header, HEADER_SIZE));
        return sent && unprepared ? 1 : 0;
    }
    if (m_line.Withdraw(*call)) {
        midiOutUnprepareHeader(handle, header, HEADER_SIZE);
        return 0;
    }
    // The device is stuck on this message; a reset makes it hand every header
    // back, and a driver that sends synchronously return from the call.
    midiOutReset(handle);
    if (!WaitFinished(*call, *header, timeGetTime(), RESET_WAIT_MS)) {
        // The device may still read the header and the bytes behind it. Leaving
        // the header prepared (the driver's bookkeeping leaks) is the safe choice:
        // unpreparing would tell the driver the memory is free for other use.
        m_line.Abandon(*call);
        return 0;
    }
    midiOutUnprepareHeader(handle, header, HEADER_SIZE);
    return 0;
}

bool CDxMOut::WaitFinished(const CLongCall& call, MIDIHDR& header, DWORD start, DWORD limitMs) const
{
    // Real time first, in which a driver that queues the message returns; the
    // clock is looked at only for one that is still inside the call.
    m_line.WaitReturned(call, std::min(limitMs, CALL_RETURN_GRACE_MS));
    const auto finished = [&] { return Finished(call, header); };
    if (m_doneEvent == nullptr)
        return PollUntilFrom(finished, start, limitMs);
    // The done notification ends the wait; the flags are looked at again now
    // and then for a notification another sender's wait took.
    while (!finished()) {
        // Unsigned difference: right across the clock's wrap every 49.7 days.
        const DWORD waited = timeGetTime() - start;
        if (waited >= limitMs)
            return finished();
        const DWORD slice = std::min(limitMs - waited, DONE_RECHECK_MS);
        if (WaitForSingleObject(m_doneEvent, slice) == WAIT_FAILED)
            Sleep(std::min<DWORD>(slice, 1)); // never a busy loop
    }
    return true;
}

int CDxMOut::SendCopy(std::span<const std::uint8_t> message)
{
    if (message.empty() || message.size() > 0xFFFFFFFFu || m_handle.load() == nullptr)
        return 0;
    auto send = std::unique_ptr<OwnedSend>(new (std::nothrow) OwnedSend{});
    if (send == nullptr)
        return 0;
    send->bytes.reset(new (std::nothrow) std::uint8_t[message.size()]);
    if (send->bytes == nullptr)
        return 0;
    std::memcpy(send->bytes.get(), message.data(), message.size());
    // WinMM reads every member of the header: all but the message and its length stay 0.
    send->header.lpData = reinterpret_cast<LPSTR>(send->bytes.get());
    send->header.dwBufferLength = static_cast<DWORD>(message.size());
    const int result = SendLong(&send->header);
    // The device may still be writing the flags: read them as it writes them.
    if ((std::atomic_ref<DWORD>(send->header.dwFlags).load(std::memory_order_acquire) & MHDR_PREPARED) != 0)
        Abandon(std::move(send)); // still the device's
    return result;
}

int CDxMOut::SendShort(std::uint32_t message)
{
    const HMIDIOUT handle = m_handle.load();
    if (handle == nullptr)
        return 0;
    return Check(midiOutShortMsg(handle, message)) ? 1 : 0;
}

int CDxMOut::SendShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    return SendShort(static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(data1) << 8 |
                     static_cast<std::uint32_t>(data2) << 16);
}

bool CDxMOut::Check(MMRESULT result)
{
    if (result == MMSYSERR_NODRIVER)
        m_lost.store(true);
    return result == MMSYSERR_NOERROR;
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
