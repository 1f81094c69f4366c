// Input devices: the device list, a buffer queue per open device that hands
// buffers back through the port's callback, and an optional feeding thread.
#include "fake_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace fake {
namespace detail {

// The port's callback as midiInOpen documents it; the Windows headers give it no type name.
using MidiInProc = void(CALLBACK*)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// Only CALLBACK_FUNCTION is dispatched; any other notification type in the flags, or a zero
// callback, delivers nothing. dwParam2 is always 0. Callers pass a copy of the device taken under
// the lock and call this after unlocking, so the callback can re-enter fake functions that take
// the same non-recursive mutex.
void CallInCallback(const InDevice& device, HMIDIIN handle, UINT message, DWORD_PTR param1)
{
    if ((device.flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION || device.callback == 0)
        return;
    const auto callback = reinterpret_cast<MidiInProc>(device.callback);
    callback(handle, message, device.instance, param1, 0);
}

// Hands back the buffers midiInReset parked for later, then waits for the feed thread to finish
// any buffer it holds.
void LetInputCatchUp()
{
    std::vector<State::Returning> returning;
    std::shared_ptr<Feed> feed;
    {
        const std::lock_guard lock(S().mutex);
        // Swapping under the lock empties the shared list, so each parked buffer is handed back
        // once even if this runs again.
        returning.swap(S().returning);
        feed = S().feed;
    }
    for (const auto& back : returning)
        CallInCallback(back.device, back.handle, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(back.header));
    // Bounded in real time all the same, so that a fault fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // inHand is true from the moment the feed takes a buffer under the lock until its callback has
    // returned, so false here means no feed callback is in flight.
    while (feed && feed->inHand.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

// Joining is skipped when this runs on the feed thread itself, for example from inside its
// callback, since a thread cannot join itself (std::thread::join throws in that case).
void StopFeed(const std::shared_ptr<Feed>& feed)
{
    feed->stop.store(true);
    if (feed->thread.joinable() && feed->thread.get_id() != std::this_thread::get_id())
        feed->thread.join();
}

} // namespace detail

using namespace detail;

namespace {

// Takes the oldest queued buffer of the current device, fills it with up to
// its length of `bytes` and marks it done. Caller holds the lock.
MIDIHDR* FillNext(InDevice& device, std::span<const std::uint8_t>& bytes)
{
    // nullptr when nothing is queued; the delivery loops stop on it.
    if (device.queued.empty())
        return nullptr;
    MIDIHDR* header = device.queued.front();
    device.queued.pop_front();
    // For example, 10 bytes into a 4-byte buffer copies 4 and leaves 6 in `bytes` for the next
    // buffer.
    const std::size_t count = std::min<std::size_t>(bytes.size(), header->dwBufferLength);
    if (count > 0)
        std::memcpy(header->lpData, bytes.data(), count);
    header->dwBytesRecorded = static_cast<DWORD>(count);
    // The buffer leaves the queue and is marked done.
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    // `bytes` is a reference, so the caller's span moves past what was copied.
    bytes = bytes.subspan(count);
    return header;
}

// The device of the latest midiInOpen, or nullptr once that one is closed. Caller holds the lock.
InDevice* Current()
{
    auto found = S().inDevices.find(S().lastIn);
    return found == S().inDevices.end() ? nullptr : &found->second;
}

// Hands queued buffers back with `message`, filled from `bytes`; with no bytes at
// all, every queued buffer goes back empty.
int Deliver(std::span<const std::uint8_t> bytes, UINT message)
{
    const bool empty = bytes.empty();
    int handBacks = 0;
    // With an empty span this runs until the queue is empty: 3 queued buffers give 3 hand-backs,
    // each with dwBytesRecorded 0. Otherwise it stops when the bytes are used up or the buffers
    // run out.
    while (empty || !bytes.empty()) {
        InDevice device;
        HMIDIIN handle = nullptr;
        MIDIHDR* header = nullptr;
        {
            const std::lock_guard lock(S().mutex);
            InDevice* current = Current();
            if (current == nullptr)
                break;
            header = FillNext(*current, bytes);
            if (header == nullptr)
                break;
            // A copy, so the callback below can run unlocked even if it closes the device.
            device = *current;
            handle = S().lastIn;
        }
        CallInCallback(device, handle, message, reinterpret_cast<DWORD_PTR>(header));
        ++handBacks;
        // An error hands back only one buffer; any bytes left over are dropped.
        if (message == MIM_LONGERROR)
            break;
    }
    return handBacks;
}

// Puts the whole message into every buffer queued while the device is started, each from a fresh
// span over feed->message and cut to the buffer length. It ends on stop or once the device is
// gone.
void FeedLoop(const std::shared_ptr<Feed>& feed)
{
    while (!feed->stop.load()) {
        InDevice device;
        MIDIHDR* header = nullptr;
        {
            const std::lock_guard lock(S().mutex);
            auto found = S().inDevices.find(feed->handle);
            if (found == S().inDevices.end())
                return;
            std::span<const std::uint8_t> bytes(feed->message);
            if (found->second.started)
                header = FillNext(found->second, bytes);
            device = found->second;
            // inHand is set under the same lock that took the buffer, so LetInputCatchUp never
            // sees a buffer taken but not yet marked as held.
            feed->inHand.store(header != nullptr);
        }
        // With no buffer or while stopped, it yields and polls again.
        if (header == nullptr) {
            std::this_thread::yield();
            continue;
        }
        CallInCallback(device, feed->handle, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header));
        // Counted only after the callback returns.
        feed->deliveries.fetch_add(1);
        feed->inHand.store(false);
    }
}

} // namespace

void SetInDevices(std::vector<std::string> names)
{
    const std::lock_guard lock(S().mutex);
    S().inNames = std::move(names);
}

HMIDIIN InHandle()
{
    const std::lock_guard lock(S().mutex);
    // nullptr when the latest opened device is closed.
    return Current() != nullptr ? S().lastIn : nullptr;
}

std::size_t InBuffersQueued()
{
    const std::lock_guard lock(S().mutex);
    const InDevice* device = Current();
    return device != nullptr ? device->queued.size() : 0;
}

int DeliverLong(std::span<const std::uint8_t> bytes)
{
    return Deliver(bytes, MIM_LONGDATA);
}

// Each message goes into its own buffer, and all of them are filled in one locked pass before any
// callback runs, so callbacks that re-queue buffers cannot take these messages. A message longer
// than its buffer is cut short, and the rest is dropped. It stops when buffers run out and returns
// how many went back.
std::size_t DeliverBackToBack(const std::vector<std::vector<std::uint8_t>>& messages)
{
    InDevice device;
    HMIDIIN handle = nullptr;
    std::vector<MIDIHDR*> filled;
    {
        const std::lock_guard lock(S().mutex);
        InDevice* current = Current();
        if (current == nullptr)
            return 0;
        for (const auto& message : messages) {
            std::span<const std::uint8_t> bytes(message);
            MIDIHDR* header = FillNext(*current, bytes);
            if (header == nullptr)
                break;
            filled.push_back(header);
        }
        device = *current;
        handle = S().lastIn;
    }
    for (MIDIHDR* header : filled)
        CallInCallback(device, handle, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header));
    return filled.size();
}

int DeliverLongError(std::span<const std::uint8_t> bytes)
{
    return Deliver(bytes, MIM_LONGERROR);
}

int GiveBackEmpty()
{
    return Deliver({}, MIM_LONGDATA);
}

// A short message is passed as dwParam1 with MIM_DATA and uses no buffer.
void DeliverShort(DWORD message)
{
    InDevice device;
    HMIDIIN handle = nullptr;
    {
        const std::lock_guard lock(S().mutex);
        const InDevice* current = Current();
        if (current == nullptr)
            return;
        device = *current;
        handle = S().lastIn;
    }
    CallInCallback(device, handle, MIM_DATA, message);
}

// Used by the next midiInReset, which clears them afterwards.
void SetResetBytes(std::vector<std::uint8_t> bytes)
{
    const std::lock_guard lock(S().mutex);
    S().resetBytes = std::move(bytes);
}

void SetResetHandBack(ResetHandBack when)
{
    const std::lock_guard lock(S().mutex);
    S().resetHandBack = when;
}

// The feed is bound to the latest opened device; the lambda holds its own shared_ptr, so the Feed
// stays alive while the thread runs.
void StartInputFeed(std::vector<std::uint8_t> message)
{
    auto feed = std::make_shared<Feed>();
    feed->message = std::move(message);
    {
        const std::lock_guard lock(S().mutex);
        feed->handle = S().lastIn;
        S().feed = feed;
    }
    feed->thread = std::thread([feed] { FeedLoop(feed); });
}

std::size_t FeedDeliveries()
{
    std::shared_ptr<Feed> feed;
    {
        const std::lock_guard lock(S().mutex);
        feed = S().feed;
    }
    // 0 when no feed was ever started.
    return feed ? feed->deliveries.load() : 0;
}

} // namespace fake

using namespace fake;
using namespace fake::detail;

namespace {

// Caller holds the lock.
InDevice* Find(HMIDIIN handle)
{
    auto found = S().inDevices.find(handle);
    return found == S().inDevices.end() ? nullptr : &found->second;
}

} // namespace

extern "C" UINT WINAPI midiInGetNumDevs()
{
    const std::lock_guard lock(S().mutex);
    // Every entry point records its call first, under the lock.
    Record("midiInGetNumDevs", {});
    return static_cast<UINT>(S().inNames.size());
}

extern "C" MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR deviceId, LPMIDIINCAPSA caps, UINT capsSize)
{
    const std::lock_guard lock(S().mutex);
    // A result from Record other than MMSYSERR_NOERROR is returned unchanged, before any other
    // check.
    const MMRESULT result = Record("midiInGetDevCapsA", {deviceId, Arg(caps), capsSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (deviceId >= S().inNames.size() || caps == nullptr || capsSize < sizeof(MIDIINCAPSA))
        return MMSYSERR_BADDEVICEID;
    *caps = MIDIINCAPSA{};
    const std::string& name = S().inNames[deviceId];
    // The name is cut to the size of szPname; whatever is not copied keeps the zeros from the
    // reset on the line above.
    std::memcpy(caps->szPname, name.data(), std::min<std::size_t>(name.size(), sizeof(caps->szPname)));
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                                      DWORD flags)
{
    InDevice opened;
    HMIDIIN openedHandle = nullptr;
    {
        const std::lock_guard lock(S().mutex);
        const MMRESULT result = Record("midiInOpen", {Arg(handle), deviceId, callback, instance, flags});
        if (result != MMSYSERR_NOERROR)
            return result;
        openedHandle = NewHandle<HMIDIIN>();
        // A new device starts stopped and with an empty queue.
        opened = InDevice{callback, instance, flags, false, {}};
        S().inDevices[openedHandle] = opened;
        S().lastIn = openedHandle;
        *handle = openedHandle;
    }
    // MIM_OPEN goes out after unlocking, from the copy stored above.
    CallInCallback(opened, openedHandle, MIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInClose(HMIDIIN handle)
{
    InDevice closed;
    std::shared_ptr<Feed> feed;
    {
        const std::lock_guard lock(S().mutex);
        const MMRESULT result = Record("midiInClose", {Arg(handle)});
        if (result != MMSYSERR_NOERROR)
            return result;
        InDevice* device = Find(handle);
        if (device == nullptr)
            return MMSYSERR_INVALHANDLE;
        // Close is refused while buffers are queued, and the device stays open.
        if (!device->queued.empty())
            return MIDIERR_STILLPLAYING;
        closed = *device;
        S().inDevices.erase(handle);
        if (S().feed && S().feed->handle == handle)
            feed = S().feed;
    }
    // Once closed, the device calls back no more: its thread is done first.
    if (feed)
        StopFeed(feed);
    CallInCallback(closed, handle, MIM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiInPrepareHeader", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (Find(handle) == nullptr)
        return MMSYSERR_INVALHANDLE;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiInUnprepareHeader", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    if (Find(handle) == nullptr)
        return MMSYSERR_INVALHANDLE;
    // A buffer still in the queue cannot be unprepared.
    if ((header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiInAddBuffer", {Arg(handle), Arg(header), headerSize});
    if (result != MMSYSERR_NOERROR)
        return result;
    InDevice* device = Find(handle);
    if (device == nullptr)
        return MMSYSERR_INVALHANDLE;
    if ((header->dwFlags & MHDR_PREPARED) == 0)
        return MIDIERR_UNPREPARED;
    if ((header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;
    // DONE is cleared and the byte count reset, and the buffer joins the back of the queue, so
    // buffers come back in the order they were added.
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    device->queued.push_back(header);
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInStart(HMIDIIN handle)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiInStart", {Arg(handle)});
    if (result != MMSYSERR_NOERROR)
        return result;
    InDevice* device = Find(handle);
    if (device == nullptr)
        return MMSYSERR_INVALHANDLE;
    // started gates only the feed thread; DeliverLong and the other deliveries ignore it.
    device->started = true;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInStop(HMIDIIN handle)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("midiInStop", {Arg(handle)});
    if (result != MMSYSERR_NOERROR)
        return result;
    InDevice* device = Find(handle);
    if (device == nullptr)
        return MMSYSERR_INVALHANDLE;
    device->started = false;
    return MMSYSERR_NOERROR;
}

// Stops the device and empties its queue: resetBytes fill the first buffers and the rest go back
// empty, so 5 bytes into three 4-byte buffers record 4, 1 and 0. BeforeReturning calls back before
// returning, OnNextSleep parks the buffers for LetInputCatchUp, and any other mode marks them done
// with no callback.
extern "C" MMRESULT WINAPI midiInReset(HMIDIIN handle)
{
    InDevice device;
    std::vector<MIDIHDR*> handedBack;
    {
        const std::lock_guard lock(S().mutex);
        const MMRESULT result = Record("midiInReset", {Arg(handle)});
        if (result != MMSYSERR_NOERROR)
            return result;
        InDevice* found = Find(handle);
        if (found == nullptr)
            return MMSYSERR_INVALHANDLE;
        found->started = false;
        std::span<const std::uint8_t> bytes(S().resetBytes);
        while (MIDIHDR* header = FillNext(*found, bytes))
            handedBack.push_back(header);
        S().resetBytes.clear();
        device = *found;
        if (S().resetHandBack != ResetHandBack::BeforeReturning) {
            if (S().resetHandBack == ResetHandBack::OnNextSleep) {
                for (MIDIHDR* header : handedBack)
                    S().returning.push_back({handle, device, header});
            }
            return MMSYSERR_NOERROR;
        }
    }
    // The buffers come back through the callback before the reset returns.
    for (MIDIHDR* header : handedBack)
        CallInCallback(device, handle, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header));
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI midiInGetErrorTextA(MMRESULT error, LPSTR text, UINT textSize)
{
    const std::lock_guard lock(S().mutex);
    Record("midiInGetErrorTextA", {error, Arg(text), textSize});
    // The error text is always an empty string.
    if (text != nullptr && textSize > 0)
        text[0] = '\0';
    return MMSYSERR_NOERROR;
}
