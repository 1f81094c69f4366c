// Output devices: the device list, open and close, and long messages that
// complete when the test's Completion says so.
#include "fake_state.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace fake {
namespace detail {

// The flags go through std::atomic_ref with release order, since another thread may read dwFlags
// while this runs.
void SetDone(MIDIHDR* header)
{
    std::atomic_ref<DWORD> flags(header->dwFlags);
    flags.store((flags.load() & ~MHDR_INQUEUE) | MHDR_DONE, std::memory_order_release);
}

void CompleteDue(bool reset, HMIDIOUT handle)
{
    State& s = S();
    std::erase_if(s.pendingOut, [&](const PendingOut& pending) {
        // In reset mode only this handle's headers marked onReset complete; otherwise every header
        // due by s.now does, whatever its handle. Sent at now 50 with AfterMs 100, a header is due
        // at 150.
        const bool due = reset ? pending.handle == handle && pending.onReset : pending.dueMs <= s.now;
        if (due)
            SetDone(pending.header);
        return due;
    });
}

} // namespace detail

using namespace detail;

void SetOutDevices(std::vector<std::string> names)
{
    const std::lock_guard lock(S().mutex);
    S().outNames = std::move(names);
}

// Applies to later midiOutLongMsg calls only; headers already held keep how they were set to
// complete.
void SetCompletion(Completion completion, std::uint32_t afterMs)
{
    const std::lock_guard lock(S().mutex);
    S().completion = completion;
    S().completionMs = afterMs;
}

std::size_t OutHeadersHeld()
{
    const std::lock_guard lock(S().mutex);
    return S().pendingOut.size();
}

// Affects the onReset mark of later Blocking sends.
void SetBlockingIgnoresReset(bool ignoreReset)
{
    const std::lock_guard lock(S().mutex);
    S().blockingIgnoresReset = ignoreReset;
}

std::size_t BlockedSends()
{
    const std::lock_guard lock(S().mutex);
    return S().blockedSends;
}

void ReleaseBlockedSends()
{
    {
        const std::lock_guard lock(S().mutex);
        // Only blocked headers are completed and dropped; the others stay held.
        std::erase_if(S().pendingOut, [](const PendingOut& pending) {
            if (pending.blocked)
                SetDone(pending.header);
            return pending.blocked;
        });
    }
    // Notified after unlocking; each waiting sender checks again whether its header is still held.
    S().released.notify_all();
}

std::vector<MIDIHDR*> HeldOutHeaders()
{
    const std::lock_guard lock(S().mutex);
    std::vector<MIDIHDR*> headers;
    for (const PendingOut& pending : S().pendingOut)
        headers.push_back(pending.header);
    return headers;
}

} // namespace fake

using namespace fake;
using namespace fake::detail;

namespace {

bool IsOpen(HMIDIOUT handle)
{
    return S().outOpen.contains(handle);
}

bool IsHeld(const MIDIHDR* header)
{
    return std::any_of(S().pendingOut.begin(), S().pendingOut.end(),
                       [header](const PendingOut& pending) { return pending.header == header; });
}

} // namespace

extern "C" UINT WINAPI midiOutGetNumDevs()
{
    const std::lock_guard lock(S().mutex);
    Record("midiOutGetNumDevs", {});
    return static_cast<UINT>(S().outNames.size());
}

extern "C" MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR deviceId, LPMIDIOUTCAPSA caps, UINT capsSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutGetDevCapsA", {deviceId, Arg(caps), capsSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (deviceId >= S().outNames.size() || caps == nullptr || capsSize < sizeof(MIDIOUTCAPSA))
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIOUTCAPSA{};
    const std::string& name = S().outNames[deviceId];
    std::memcpy(caps->szPname, name.data(), std::min<std::size_t>(name.size(), sizeof(caps->szPname)));
    return MMSYSERR_NOERROR;
}

// No callback is stored, so output completion shows only in the header flags.
extern "C" MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                                       DWORD flags)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutOpen", {Arg(handle), deviceId, callback, instance, flags});
    if (result != MMSYSERR_NOERROR)
        return result;
    const auto opened = NewHandle<HMIDIOUT>();
    S().outOpen.insert(opened);
    *handle = opened;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutClose(HMIDIOUT handle)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutClose", {Arg(handle)});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (!IsOpen(handle))
        return MMSYSERR_INVALHANDLE;
    // Close is refused while any header sent on this handle is still held.
    const bool busy = std::any_of(S().pendingOut.begin(), S().pendingOut.end(),
                                  [handle](const PendingOut& pending) { return pending.handle == handle; });
    if (busy)
        return MIDIERR_STILLPLAYING;
    S().outOpen.erase(handle);
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutPrepareHeader", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (!IsOpen(handle))
        return MMSYSERR_INVALHANDLE;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutUnprepareHeader", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (!IsOpen(handle))
        return MMSYSERR_INVALHANDLE;
    // A held header cannot be unprepared; Immediate completion never holds one.
    if (IsHeld(header))
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    std::unique_lock lock(S().mutex);
    State& s = S();
    const MMRESULT result = Record("midiOutLongMsg", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (!IsOpen(handle))
        return MMSYSERR_INVALHANDLE;
    if ((header->dwFlags & MHDR_PREPARED) == 0)
        return MIDIERR_UNPREPARED;
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    // A due time of the maximum value is never reached by s.now, so such headers complete only by
    // reset or release.
    constexpr auto never = std::numeric_limits<std::uint64_t>::max();
    switch (s.completion) {
    case Completion::Immediate:
        SetDone(header);
        break;
    case Completion::AfterMs:
        // AfterMs headers are also marked onReset, so midiOutReset completes them early.
        s.pendingOut.push_back({handle, header, s.now + s.completionMs, true});
        break;
    case Completion::OnReset:
        s.pendingOut.push_back({handle, header, never, true});
        break;
    case Completion::Never:
        s.pendingOut.push_back({handle, header, never, false});
        break;
    case Completion::Blocking:
        // Blocking headers are marked blocked and also onReset unless blockingIgnoresReset is set.
        s.pendingOut.push_back({handle, header, never, !s.blockingIgnoresReset, true});
        ++s.blockedSends;
        // The wait releases the mutex; the sender goes on once its header is gone, either through
        // ReleaseBlockedSends or through a reset when onReset is set.
        s.released.wait(lock, [&] { return !IsHeld(header); });
        --s.blockedSends;
        // Wakes any other waiter so it can check its own header again.
        s.released.notify_all();
        break;
    }
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutShortMsg", {Arg(handle), message});
    if (result != MMSYSERR_NOERROR)
        return result;
    return IsOpen(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiOutReset(HMIDIOUT handle)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiOutReset", {Arg(handle)});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (!IsOpen(handle))
        return MMSYSERR_INVALHANDLE;
    // Only onReset headers of this handle complete; Never headers, and Blocking ones sent while
    // resets were ignored, stay held.
    CompleteDue(true, handle);
    // Wakes blocked senders whose headers the reset just completed.
    S().released.notify_all();
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT error, LPSTR text, UINT textSize)
{
    const std::lock_guard lock(S().mutex);
    Record("midiOutGetErrorTextA", {error, Arg(text), textSize});
    if (text != nullptr && textSize > 0)
        text[0] = '\0';
    return MMSYSERR_NOERROR;
}
