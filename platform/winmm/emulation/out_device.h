// One open MIDI output: the WinMM rules for long messages on top of a backend driver.
// midiOutLongMsg only queues; a sender thread of the layer writes the messages one
// after the other, each whole, in the order they were queued, and sets MHDR_DONE
// when the driver has taken the last byte; for a driver that sends synchronously
// midiOutLongMsg also waits for that. With a callback function the owner gets
// MOM_OPEN, MOM_DONE for every header handed back, and MOM_CLOSE.
#pragma once

#include "platform/winmm/emulation/backend.h"
#include "platform/winmm/emulation/callback_kind.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravo::winmm {

class OutputDevice {
public:
    using Client = MidiClient<HMIDIOUT>;

    explicit OutputDevice(std::unique_ptr<IOutputDriver> driver, Client client = {});
    ~OutputDevice();
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // Sends MOM_OPEN; called once the handle is listed.
    void Opened();
    MMRESULT LongMsg(MIDIHDR& header);
    MMRESULT ShortMsg(DWORD message);
    // Hands every queued header back with MHDR_DONE; returns once the driver no longer
    // reads any of them.
    MMRESULT Reset();
    // MIDIERR_STILLPLAYING while headers are queued, as with WinMM. Sends MOM_CLOSE.
    MMRESULT Close();
    // The device went away: a message the driver failed on was lost with it. Seen by
    // the layer once a write or a queue call met the loss, before that header is done.
    bool Lost() const noexcept { return m_lost.load(); }

private:
    void SendLoop();
    // Marks the queued headers done and returns them for their MOM_DONE.
    std::vector<MIDIHDR*> HandBackAllLocked();
    // Callbacks run without the lock: the owner may call back into the device.
    void NotifyDone(const std::vector<MIDIHDR*>& headers) const;

    std::unique_ptr<IOutputDriver> m_driver;
    const Client m_client;
    std::mutex m_mutex;
    // A plain condition variable and a stop flag under m_mutex: the stop-token
    // wait of condition_variable_any was seen to miss its wake-up under Wine.
    std::condition_variable m_changed;
    std::deque<MIDIHDR*> m_queue;
    MIDIHDR* m_current = nullptr;   // being written by the sender thread
    bool m_currentReturned = false; // Reset has already handed m_current back
    bool m_closed = false;
    bool m_stopping = false; // the sender thread is to end
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_neverCancel{false};
    std::atomic<bool> m_lost{false};
    std::mutex m_writeMutex; // one driver Write at a time: long and short messages never mix
    std::uint8_t m_runningStatus = 0;
    std::thread m_sender;
};

} // namespace dravo::winmm
