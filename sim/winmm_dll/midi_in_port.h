// One open input port: the buffers the owner queued, and a delivery thread
// that turns the unit's answers into MIM_DATA / MIM_LONGDATA / MIM_LONGERROR
// through the byte parser our WinMM layer uses. Every member is guarded by the
// session lock; callbacks run without it.
#pragma once

#include "platform/winmm/parser/midi_parser.h"
#include "sim/winmm_dll/port_callback.h"
#include "sim/winmm_dll/win.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravo::simdll {

class CInPort {
public:
    CInPort(HMIDIIN handle, CPortCallback callback);

    HMIDIIN Handle() const { return m_handle; }
    CPortCallback& Callback() { return m_callback; }

    // Starts the delivery thread; it holds `self` until it ends.
    static void StartThread(const std::shared_ptr<CInPort>& self);

    MMRESULT AddBuffer(MIDIHDR& header);
    bool IsQueued(const MIDIHDR& header) const;
    void Start(std::uint64_t nowMs);
    // Stop hands back a buffer holding part of a message; Reset hands back every buffer.
    void Stop(std::unique_lock<std::mutex>& lock);
    void Reset(std::unique_lock<std::mutex>& lock);
    // Refused with MIDIERR_STILLPLAYING while buffers are queued. Returns once the
    // delivery thread has ended, unless called from inside one of its callbacks.
    MMRESULT Close(std::unique_lock<std::mutex>& lock);
    bool Closing() const { return m_closing; }

private:
    struct Buffer {
        MIDIHDR* header;
        std::uint8_t* data; // taken when queued: the owner may not change the header meanwhile
        DWORD length;
        DWORD recorded;
    };
    struct Event {
        UINT message;
        DWORD_PTR param1;
        DWORD_PTR time;
    };
    class CSink;

    void Run(std::unique_lock<std::mutex>& lock);
    void WaitForUnit(std::unique_lock<std::mutex>& lock);
    void Forget();
    void HandBack(Buffer buffer, UINT message, DWORD_PTR time);
    void Dispatch(std::unique_lock<std::mutex>& lock);
    DWORD_PTR TimeStamp(std::uint64_t nowMs) const;

    const HMIDIIN m_handle;
    CPortCallback m_callback;
    std::deque<Buffer> m_queue;
    std::vector<std::uint8_t> m_pending; // an answer being delivered
    std::size_t m_pendingAt = 0;
    winmm::MidiParser m_parser;
    std::vector<Event> m_events; // handed back under the lock, called back without it
    bool m_started = false;
    bool m_closing = false;
    std::uint64_t m_startMs = 0;
    std::thread m_thread;
};

} // namespace dravo::simdll
