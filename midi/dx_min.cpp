#include "midi/dx_min.h"

#include "midi/device_name.h"
#include "midi/poll_wait.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <unordered_set>

namespace dravo {
namespace {

// The ports alive now. The device's callback names its port by address, and
// a device that refused to close can call back after the port is gone.
struct LivePorts {
    std::mutex mutex;
    std::unordered_set<const CDxMIn*> ports;
};

LivePorts& Live()
{
    // Never destroyed: a device thread may still call back while the process ends.
    static auto* live = new LivePorts();
    return *live;
}

constexpr UINT HEADER_SIZE = sizeof(MIDIHDR);
constexpr std::uint32_t SHORT_MESSAGE_LENGTH = 3;

// The text is fetched as the platform offers it, and dropped: there is no log.
void DropErrorText(MMRESULT error)
{
    std::array<char, 1024> text{};
    midiInGetErrorTextA(error, text.data(), static_cast<UINT>(text.size()));
}

} // namespace

CDxMIn::CDxMIn()
{
    const std::lock_guard lock(Live().mutex);
    Live().ports.insert(this);
}

CDxMIn::~CDxMIn()
{
    Close();
    {
        // From here on no callback starts on this port; those running end first.
        const std::lock_guard lock(Live().mutex);
        Live().ports.erase(this);
    }
    WaitForCallbacks();
    // A header still here may be written by a device that would not let go: it is leaked on purpose.
    while (m_queueHead != nullptr)
        PopFront();
}

int CDxMIn::Start()
{
    if (m_started != 0)
        return 1;
    if (m_handle != nullptr) {
        // A device opened by Open, or one an earlier Stop could not close.
        LetGoOfDevice(HasHeaders() ? BUFFER_COUNT : 0);
        if (m_handle != nullptr)
            return 0;
    }
    if (HasHeaders())
        return 0; // still held by a device that would not let go
    if (!CreateHeaders())
        return 0;
    m_stopping.store(false);
    m_lost.store(false);

    MMRESULT result = midiInOpen(&m_handle, static_cast<UINT>(m_deviceIndex),
                                 reinterpret_cast<DWORD_PTR>(&MidiInCallback), reinterpret_cast<DWORD_PTR>(this),
                                 CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        m_handle = nullptr;
        DropErrorText(result);
        FreeHeaders();
        return 0;
    }
    std::size_t prepared = 0;
    result = midiInReset(m_handle);
    for (MIDIHDR* header : m_headers) {
        if (result == MMSYSERR_NOERROR) {
            result = midiInPrepareHeader(m_handle, header, HEADER_SIZE);
            prepared += result == MMSYSERR_NOERROR ? 1 : 0;
        }
        if (result == MMSYSERR_NOERROR) {
            m_buffersAtDevice.fetch_add(1);
            result = midiInAddBuffer(m_handle, header, HEADER_SIZE);
            if (result != MMSYSERR_NOERROR)
                m_buffersAtDevice.fetch_sub(1);
        }
    }
    if (result == MMSYSERR_NOERROR)
        result = midiInStart(m_handle);
    if (result != MMSYSERR_NOERROR) {
        DropErrorText(result);
        // Undone, so that the next Execute can try again.
        LetGoOfDevice(prepared);
        return 0;
    }
    m_started = 1;
    return 1;
}

int CDxMIn::Stop()
{
    if (m_started == 0)
        return 0;
    m_stopping.store(true);
    bool letGo = false;
    if (m_handle != nullptr) {
        MMRESULT result = midiInStop(m_handle);
        // A callback that still saw the port running may hand a buffer back
        // to the device; the reset below must come after it.
        WaitForCallbacks();
        if (result == MMSYSERR_NOERROR)
            result = midiInReset(m_handle);
        // Unpreparing and closing wait for the buffers to be back with the port.
        const bool back = result == MMSYSERR_NOERROR && WaitForBuffers();
        if (back) {
            result = UnprepareHeaders(BUFFER_COUNT);
            letGo = result == MMSYSERR_NOERROR;
        }
        if (back && result == MMSYSERR_NOERROR) {
            result = midiInClose(m_handle);
            if (result == MMSYSERR_NOERROR)
                m_handle = nullptr;
        }
        if (result != MMSYSERR_NOERROR)
            DropErrorText(result);
        WaitForCallbacks();
    }
    // Buffers the device may still hold stay with the port; Close lets go of them later.
    if (letGo && m_buffersAtDevice.load() == 0)
        FreeHeaders();
    m_started = 0;
    return 0;
}

int CDxMIn::Close()
{
    if (m_handle == nullptr)
        return 0;
    if (m_started != 0)
        Stop();
    if (m_handle != nullptr)
        LetGoOfDevice(HasHeaders() ? BUFFER_COUNT : 0);
    return 1;
}

int CDxMIn::Open(std::int32_t deviceIndex)
{
    if (m_handle != nullptr) {
        if (deviceIndex == m_deviceIndex)
            return 1;
        Close();
        if (m_handle != nullptr)
            return 0;
    }
    m_deviceIndex = deviceIndex;
    if (midiInOpen(&m_handle, static_cast<UINT>(deviceIndex), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        m_handle = nullptr;
        return 0;
    }
    return 1;
}

// For a Start that failed halfway, a device opened by Open, and one a failed
// Stop left open: every step is tried, but the buffers are unprepared only once
// they are back with the port, and released only once they are also unprepared
// or the device closed.
void CDxMIn::LetGoOfDevice(std::size_t prepared)
{
    m_stopping.store(true);
    WaitForCallbacks();
    midiInReset(m_handle);
    const bool back = WaitForBuffers();
    bool letGo = prepared == 0 || (back && UnprepareHeaders(prepared) == MMSYSERR_NOERROR);
    if (midiInClose(m_handle) == MMSYSERR_NOERROR) {
        m_handle = nullptr;
        letGo = true;
    }
    WaitForCallbacks();
    if (letGo && m_buffersAtDevice.load() == 0)
        FreeHeaders();
}

MMRESULT CDxMIn::UnprepareHeaders(std::size_t count)
{
    MMRESULT first = MMSYSERR_NOERROR;
    for (std::size_t i = 0; i < count && i < BUFFER_COUNT; ++i) {
        const MMRESULT result = midiInUnprepareHeader(m_handle, m_headers[i], HEADER_SIZE);
        if (first == MMSYSERR_NOERROR)
            first = result;
    }
    return first;
}

bool CDxMIn::WaitForBuffers() const
{
    return PollUntil([this] { return m_buffersAtDevice.load() == 0; }, HAND_BACK_WAIT_MS);
}

void CDxMIn::WaitForCallbacks() const
{
    // Callbacks only copy and link; none of them waits for this thread.
    while (m_callbacksRunning.load() != 0)
        std::this_thread::yield();
}

bool CDxMIn::CreateHeaders()
{
    const HANDLE heap = GetProcessHeap();
    for (MIDIHDR*& slot : m_headers) {
        auto* header = static_cast<MIDIHDR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(MIDIHDR)));
        auto* buffer = header != nullptr ? static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, BUFFER_SIZE)) : nullptr;
        if (buffer == nullptr) {
            if (header != nullptr)
                HeapFree(heap, 0, header);
            FreeHeaders();
            return false;
        }
        header->lpData = buffer;
        header->dwBufferLength = BUFFER_SIZE;
        slot = header;
    }
    return true;
}

void CDxMIn::FreeHeaders()
{
    const HANDLE heap = GetProcessHeap();
    for (MIDIHDR*& header : m_headers) {
        if (header == nullptr)
            continue;
        HeapFree(heap, 0, header->lpData);
        HeapFree(heap, 0, header);
        header = nullptr;
    }
}

std::uint64_t CDxMIn::FrontArrival()
{
    const std::lock_guard lock(m_queueLock);
    return m_queueHead != nullptr ? m_queueHead->m_arrival : 0;
}

void CDxMIn::SetArrivalNotify(ArrivalNotify notify, void* context)
{
    if (m_started != 0)
        return;
    m_notify = notify;
    m_notifyContext = context;
}

void CDxMIn::SetLostNotify(ArrivalNotify notify, void* context)
{
    if (m_started != 0)
        return;
    m_lostNotify = notify;
    m_lostContext = context;
}

void CDxMIn::NoteLost()
{
    if (m_stopping.load() || m_lost.exchange(true))
        return;
    if (m_lostNotify != nullptr)
        m_lostNotify(m_lostContext);
}

std::span<const std::uint8_t> CDxMIn::Front()
{
    const std::lock_guard lock(m_queueLock);
    if (m_queueHead == nullptr)
        return {};
    return {m_queueHead->m_data.get(), m_queueHead->m_length};
}

int CDxMIn::PopFront()
{
    std::unique_ptr<SysExNode> oldest;
    {
        const std::lock_guard lock(m_queueLock);
        if (m_queueHead == nullptr)
            return 0;
        oldest.reset(m_queueHead);
        m_queueHead = m_queueHead->m_next;
    }
    return 0; // the node and its copy are freed here, outside the lock
}

int CDxMIn::ReadShort(std::span<std::uint8_t> dest)
{
    const std::int32_t read = m_ringRead.load(std::memory_order_relaxed);
    if (read == m_ringWrite.load(std::memory_order_acquire))
        return 0;
    const std::uint32_t entry = m_shortRing[static_cast<std::size_t>(read)].load(std::memory_order_relaxed);
    const std::size_t count = std::min<std::size_t>({entry & 0xFFu, SHORT_MESSAGE_LENGTH, dest.size()});
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = static_cast<std::uint8_t>(entry >> (8 * (i + 1)));
    m_ringRead.store((read + 1) % RING_SIZE, std::memory_order_release);
    return static_cast<int>(count);
}

std::int32_t CDxMIn::GetDeviceCount()
{
    return static_cast<std::int32_t>(midiInGetNumDevs());
}

void CDxMIn::GetDeviceName(std::int32_t deviceIndex, std::span<char> name)
{
    MIDIINCAPSA caps{};
    const MMRESULT result = midiInGetDevCapsA(static_cast<UINT>(deviceIndex), &caps, sizeof(caps));
    CopyDeviceName(result == MMSYSERR_NOERROR ? caps.szPname : nullptr, sizeof(caps.szPname), name);
}

void CALLBACK CDxMIn::MidiInCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    auto* port = reinterpret_cast<CDxMIn*>(instance);
    if (port == nullptr)
        return;
    {
        const std::lock_guard lock(Live().mutex);
        if (Live().ports.count(port) == 0)
            return; // a device that outlived its port
        // Counted under the lock, so a port being destroyed waits for this call.
        port->m_callbacksRunning.fetch_add(1);
    }
    port->OnDeviceMessage(handle, message, param1);
    port->m_callbacksRunning.fetch_sub(1);
}

void CDxMIn::OnDeviceMessage(HMIDIIN handle, UINT message, DWORD_PTR param1)
{
    // Counted before m_stopping is looked at, so Stop either sees this call or it sees Stop.
    m_callbacksRunning.fetch_add(1);
    switch (message) {
    case MIM_DATA:
        StoreShort(static_cast<DWORD>(param1));
        break;
    case MIM_LONGDATA:
        TakeLong(handle, reinterpret_cast<MIDIHDR*>(param1));
        break;
    case MIM_LONGERROR:
        // A garbled message: its bytes are dropped, but reception goes on.
        HandBack(handle, reinterpret_cast<MIDIHDR*>(param1));
        break;
    default:
        break;
    }
    m_callbacksRunning.fetch_sub(1); // the last touch of the port
}

void CDxMIn::StoreShort(DWORD message)
{
    // The ring never refuses: a writer that laps the reader overwrites the oldest entries.
    const std::int32_t write = m_ringWrite.load(std::memory_order_relaxed);
    const std::uint32_t entry = SHORT_MESSAGE_LENGTH | (static_cast<std::uint32_t>(message) & 0xFFFFFFu) << 8;
    m_shortRing[static_cast<std::size_t>(write)].store(entry, std::memory_order_relaxed);
    m_ringWrite.store((write + 1) % RING_SIZE, std::memory_order_release);
}

void CDxMIn::TakeLong(HMIDIIN handle, MIDIHDR* header)
{
    if (header == nullptr || (header->dwFlags & MHDR_DONE) == 0)
        return;
    if (header->dwBytesRecorded == 0) {
        // An empty hand-back comes from a reset: that buffer stays with the port.
        // Unasked, while the port runs, it comes from a device that has gone away.
        m_buffersAtDevice.fetch_sub(1);
        NoteLost();
        return;
    }
    // The count comes from the driver; never read past the buffer for it.
    const DWORD length = std::min(header->dwBytesRecorded, header->dwBufferLength);
    if (header->lpData != nullptr && length > 0) {
        std::unique_ptr<SysExNode> node(new (std::nothrow) SysExNode{});
        if (node != nullptr)
            node->m_data.reset(new (std::nothrow) std::uint8_t[length]);
        // Without memory the message is dropped; the buffer still goes back to the device.
        if (node != nullptr && node->m_data != nullptr) {
            std::memcpy(node->m_data.get(), header->lpData, length);
            node->m_length = length;
            Link(node.release());
            if (m_notify != nullptr)
                m_notify(m_notifyContext);
        }
    }
    HandBack(handle, header);
}

// Queues the buffer at the device again, unless the port is shutting down.
// The device keeps the others meanwhile, so a message right behind this one
// has a buffer to go into.
void CDxMIn::HandBack(HMIDIIN handle, MIDIHDR* header)
{
    if (header == nullptr)
        return;
    bool refused = false;
    if (!m_stopping.load()) {
        midiInPrepareHeader(handle, header, HEADER_SIZE);
        const MMRESULT result = midiInAddBuffer(handle, header, HEADER_SIZE);
        if (result == MMSYSERR_NOERROR)
            return;
        refused = result == MMSYSERR_NODRIVER;
    }
    m_buffersAtDevice.fetch_sub(1); // the last touch of the buffer
    if (refused)
        NoteLost();
}

void CDxMIn::Link(SysExNode* node)
{
    const std::lock_guard lock(m_queueLock);
    // Numbered under the lock, so numbers follow queue order.
    node->m_arrival = m_arrivals.load() + 1;
    m_arrivals.store(node->m_arrival);
    SysExNode** link = &m_queueHead;
    while (*link != nullptr)
        link = &(*link)->m_next;
    *link = node;
}

} // namespace dravo
