// Records what a midiIn callback receives, on which thread, and whether two calls ever
// ran at once.
#pragma once

#include "fake_fixture.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace dravo::winmm::test {

class CallbackRecorder {
public:
    struct Call {
        UINT message;
        DWORD_PTR param1;
        std::thread::id thread;
        Bytes recorded; // MIM_LONGDATA / MIM_LONGERROR: the buffer's bytes at the call
        DWORD flags;    // and its flags
    };

    static void CALLBACK Proc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        static_cast<CallbackRecorder*>(reinterpret_cast<void*>(instance))->Record(handle, message, param1);
    }

    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
    DWORD_PTR Function() { return reinterpret_cast<DWORD_PTR>(&Proc); }

    // Waits (bounded) until `count` calls have come; returns a copy of them.
    std::vector<Call> WaitForCalls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, WAIT_LIMIT, [&] { return m_calls.size() >= count; });
        return m_calls;
    }

    std::vector<Call> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    std::vector<Call> CallsOf(UINT message)
    {
        std::vector<Call> found;
        for (Call& call : Calls()) {
            if (call.message == message)
                found.push_back(std::move(call));
        }
        return found;
    }

    bool overlapped() const { return m_overlapped.load(); }

    // Runs inside the callback after recording (for example: queue the buffer again).
    std::function<void(HMIDIIN, UINT, DWORD_PTR)> then;

private:
    void Record(HMIDIIN handle, UINT message, DWORD_PTR param1)
    {
        // A call from inside a call on the same thread (a callback that closes its own
        // device gets MIM_CLOSE) is no overlap; one from another thread is.
        std::thread::id none{};
        const std::thread::id self = std::this_thread::get_id();
        if (!m_owner.compare_exchange_strong(none, self) && none != self)
            m_overlapped.store(true);
        ++t_depth;
        Call call{message, param1, std::this_thread::get_id(), {}, 0};
        if (message == MIM_LONGDATA || message == MIM_LONGERROR) {
            auto* header = reinterpret_cast<MIDIHDR*>(param1);
            call.flags = HeaderFlags(*header);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(header->lpData);
            call.recorded.assign(bytes, bytes + header->dwBytesRecorded);
        }
        if (then)
            then(handle, message, param1);
        if (--t_depth == 0)
            m_owner.store(std::thread::id{});
        // The last touch of this object: a test that waits for this call may end, and
        // destroy the recorder, as soon as the lock is released.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }

    static inline thread_local int t_depth = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::atomic<std::thread::id> m_owner{};
    std::atomic<bool> m_overlapped{false};
};

} // namespace dravo::winmm::test
