// One MIDI input device of WinMM. While started it keeps several 8192-byte
// buffers queued at the device and copies every SysEx message handed back into
// a locked queue, oldest first; short messages go into a ring of 32 entries.
#pragma once

#include "midi/sysex_node.h"
#include "platform/api/winapi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace dravo {

class CDxMIn {
public:
    static constexpr DWORD BUFFER_SIZE = 8192;
    // A device fills the next queued buffer while the callback still copies
    // the last one, and some drop data when none is queued within a few ms.
    static constexpr std::size_t BUFFER_COUNT = 4;
    static constexpr std::int32_t RING_SIZE = 32;
    // How long shutting down waits for the device to hand the buffers back after a reset.
    static constexpr DWORD HAND_BACK_WAIT_MS = 1000;

    CDxMIn();
    // Stops the port and frees every queued message. A device that would not
    // close may still call back afterwards: such calls find the port gone and
    // touch nothing.
    ~CDxMIn();
    CDxMIn(const CDxMIn&) = delete;
    CDxMIn& operator=(const CDxMIn&) = delete;

    // Opens device DeviceIndex() with MidiInCallback and starts input: 1 when
    // running afterwards (also when it already was), 0 when refused; a refused
    // Start leaves nothing open behind.
    int Start();
    // Ends input, closes the device, releases the buffers. Always 0.
    int Stop();
    // 1 when the port held a device (it has been let go of), 0 otherwise.
    int Close();
    // Opens the device without a callback: no input is delivered.
    int Open(std::int32_t deviceIndex);

    void SetDeviceIndex(std::int32_t deviceIndex) { m_deviceIndex = deviceIndex; }
    std::int32_t DeviceIndex() const { return m_deviceIndex; }

    // The oldest queued message, or an empty span (null, 0). The bytes stay
    // valid until the caller's next PopFront; meant for a single consumer.
    std::span<const std::uint8_t> Front();
    // Unlinks and frees the oldest message; nothing on an empty queue. Always 0.
    int PopFront();
    // The arrival number of the message Front gives (0: none), and of the
    // youngest message queued so far. Numbers only grow, across Start and Stop.
    std::uint64_t FrontArrival();
    std::uint64_t ArrivalCount() const { return m_arrivals.load(); }

    // Called on the callback thread after each message is queued, so a reader
    // can take it at once. Set only while the port is not started.
    using ArrivalNotify = void (*)(void* context);
    void SetArrivalNotify(ArrivalNotify notify, void* context);
    // Called once on the callback thread when the running device gives its buffer
    // back unasked or refuses to take it again: it is gone (unplugged, its port or
    // server went away). Set only while the port is not started.
    void SetLostNotify(ArrivalNotify notify, void* context);
    // The device went away while started; cleared by the next Start.
    bool DeviceLost() const { return m_lost.load(); }

    // Copies the oldest short message (at most dest.size() of its 3 bytes) and
    // uses the entry up; 0 when the ring is empty.
    int ReadShort(std::span<std::uint8_t> dest);

    static std::int32_t GetDeviceCount();
    static void GetDeviceName(std::int32_t deviceIndex, std::span<char> name);

    // The platform calls this on a thread of its own; `instance` is the port.
    static void CALLBACK MidiInCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2);

private:
    bool CreateHeaders();
    void FreeHeaders();
    bool HasHeaders() const { return m_headers[0] != nullptr; }
    // Unprepares the first `count` headers; the first refusal, or MMSYSERR_NOERROR.
    MMRESULT UnprepareHeaders(std::size_t count);
    void LetGoOfDevice(std::size_t prepared);
    bool WaitForBuffers() const;
    void WaitForCallbacks() const;

    void OnDeviceMessage(HMIDIIN handle, UINT message, DWORD_PTR param1);
    void StoreShort(DWORD message);
    void TakeLong(HMIDIIN handle, MIDIHDR* header);
    void HandBack(HMIDIIN handle, MIDIHDR* header);
    void Link(SysExNode* node);
    void NoteLost();

    HMIDIIN m_handle = nullptr;
    std::array<MIDIHDR*, BUFFER_COUNT> m_headers{};
    std::int32_t m_deviceIndex = 0;
    std::int32_t m_started = 0;
    // Each entry packs byte 0 (the count, 3) in bits 0-7 and the status and two
    // data bytes in bits 8-31, so a reader overtaken by the writer never sees half an entry.
    std::array<std::atomic<std::uint32_t>, RING_SIZE> m_shortRing{};
    std::atomic<std::int32_t> m_ringRead{0};
    std::atomic<std::int32_t> m_ringWrite{0};
    SysExNode* m_queueHead = nullptr;
    std::atomic<std::uint64_t> m_arrivals{0};
    ArrivalNotify m_notify = nullptr;
    void* m_notifyContext = nullptr;
    ArrivalNotify m_lostNotify = nullptr;
    void* m_lostContext = nullptr;
    std::atomic<bool> m_lost{false};
    // Held only while one node is linked, read or unlinked: no allocation,
    // no platform call and no other lock under it.
    std::mutex m_queueLock;
    // Set once shutting the device down has begun: from then on no buffer is handed back to it.
    std::atomic<bool> m_stopping{false};
    // Buffers queued at the device, or on their way back: each counts from
    // midiInAddBuffer until a callback is done with a hand-back it does not queue again.
    std::atomic<int> m_buffersAtDevice{0};
    // Callbacks running now; the buffers are not released while one may read them.
    std::atomic<int> m_callbacksRunning{0};
};

} // namespace dravo
