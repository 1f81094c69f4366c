// One open MIDI input: the WinMM rules for input buffers and callbacks on top of a
// backend driver. The driver pushes raw bytes into a lock-free ring from its own
// thread (the JACK process callback, the ALSA reader); the layer's delivery thread
// parses them into the queued buffers and calls the callback. Every callback of a
// device runs on that one thread, one at a time.
#pragma once

#include "platform/winmm/emulation/backend.h"
#include "platform/winmm/emulation/byte_ring.h"
#include "platform/winmm/emulation/callback_kind.h"
#include "platform/winmm/emulation/doorbell.h"
#include "platform/winmm/parser/midi_parser.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravo::winmm {

class InputDevice final : public IInputSink, public std::enable_shared_from_this<InputDevice> {
public:
    using Client = MidiClient<HMIDIIN>;

    // Bytes the ring holds between the driver and the delivery thread.
    static constexpr std::size_t RING_BYTES = 256 * 1024;

    // Starts the delivery thread; the device is not yet attached to a driver.
    static std::shared_ptr<InputDevice> Create(Client client, std::size_t ringBytes = RING_BYTES);
    ~InputDevice();

    // Takes the open driver and sends MIM_OPEN.
    void Attach(std::unique_ptr<IInputDriver> driver);
    // Ends the delivery thread and drops the driver without any callback (failed open).
    void Abandon();

    MMRESULT AddBuffer(MIDIHDR& header);
    MMRESULT Start();
    // Ends input; a buffer holding part of a message goes back, empty ones stay queued.
    MMRESULT Stop();
    // Ends input and hands every queued buffer back; returns after their callbacks.
    MMRESULT Reset();
    // MIDIERR_STILLPLAYING while buffers are queued, as with WinMM. Sends MIM_CLOSE.
    MMRESULT Close();

    void PushBytes(std::span<const std::uint8_t> bytes) noexcept override;
    void DeviceLost() noexcept override;

private:
    struct Event {
        UINT message;
        DWORD_PTR param1;
        DWORD_PTR param2;
    };
    class ParserSink;

    InputDevice(Client client, std::size_t ringBytes);
    void DeliveryLoop();
    bool OnDeliveryThread() const;
    // Runs `work` on the delivery thread and waits for it (inline when already there);
    // false when the thread has ended.
    bool RunOnDelivery(const std::function<void()>& work);
    void RunControlItems();
    void DrainRing(bool parse);
    void Parse(std::span<const std::uint8_t> bytes);
    void FireEvents();
    void HandleLost();
    DWORD Timestamp() const;
    void StopThread();

    Client m_client;
    ByteRing m_ring;
    Doorbell m_doorbell;
    bool m_lostPending = false; // producer side: a marker for dropped bytes is still owed
    std::atomic<bool> m_lost{false};

    std::mutex m_mutex; // guards the buffer queue and m_closed
    std::deque<MIDIHDR*> m_buffers;
    bool m_closed = false;

    std::mutex m_controlMutex;
    std::condition_variable m_controlDone;
    struct ControlItem {
        const std::function<void()>* work;
        bool done;
    };
    std::deque<ControlItem*> m_control;

    // Delivery thread only.
    MidiParser m_parser;
    bool m_started = false;
    bool m_lostHandled = false;
    DWORD m_startTime = 0;
    std::vector<Event> m_events;
    std::vector<std::uint8_t> m_chunk;

    std::unique_ptr<IInputDriver> m_driver;
    std::atomic<bool> m_exit{false};
    std::atomic<std::thread::id> m_deliveryId{};
    std::thread m_thread;
};

} // namespace dravo::winmm
