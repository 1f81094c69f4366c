/*
 * Runs queued midiOutLongMsg calls one at a time on a single worker thread, which the first Queue
 * starts. The owner and the thread share one Shared block, guarded by one mutex and one condition
 * variable. Run pops a call, marks it current and makes it with the lock released. It then records
 * the result, wakes every waiter and closes the devices whose last call is done.
 */
#include "midi/send_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

namespace dravo {

class CLongCall {
public:
    // Waiting while queued, Calling while Run is inside the driver, Returned after; Withdrawn is
    // reached only from Waiting, and every change happens under the line's lock.
    enum Stage : int { Waiting, Calling, Returned, Withdrawn };

    CLongCall(HMIDIOUT handle, MIDIHDR* header)
        : m_handle(handle)
        , m_header(header)
    {
    }

    const HMIDIOUT m_handle;
    MIDIHDR* const m_header;
    std::atomic<int> m_stage{Waiting};
    MMRESULT m_result = MMSYSERR_NOERROR; // written before m_stage becomes Returned
    bool m_abandoned = false;             // under the line's lock
};

struct CSendLine::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<CLongCall>> queue;
    // Set before Run unlocks, so BusyLocked still counts a call that has left the queue.
    std::shared_ptr<CLongCall> current;
    std::vector<HMIDIOUT> closeWhenFree;
    int abandonedRunning = 0;
    // Set only after a thread really started, so the next Queue retries a failed start.
    bool started = false;
    bool stop = false;

    bool BusyLocked(HMIDIOUT handle) const
    {
        if (current != nullptr && current->m_handle == handle)
            return true;
        return std::any_of(queue.begin(), queue.end(),
                           [handle](const std::shared_ptr<CLongCall>& call) { return call->m_handle == handle; });
    }
};

namespace {

constexpr UINT HEADER_SIZE = sizeof(MIDIHDR);

// A device the port let go of while a call still ran on it.
void CloseFreedDevice(HMIDIOUT handle)
{
    // WinMM refuses to close while buffers are still queued; the reset hands them back for the
    // second close.
    if (midiOutClose(handle) == MIDIERR_STILLPLAYING) {
        midiOutReset(handle);
        midiOutClose(handle);
    }
}

} // namespace

CSendLine::CSendLine()
    : m_shared(std::make_shared<Shared>())
{
}

CSendLine::~CSendLine()
{
    bool running = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        running = m_shared->current != nullptr || !m_shared->queue.empty();
    }
    m_shared->changed.notify_all();
    if (!m_thread.joinable())
        return;
    // A driver that never returns must not hold the port's owner: the thread
    // keeps the shared part alive and ends after its call.
    if (running)
        m_thread.detach();
    else
        m_thread.join();
}

std::shared_ptr<CLongCall> CSendLine::Queue(HMIDIOUT handle, MIDIHDR* header)
{
    auto call = std::make_shared<CLongCall>(handle, header);
    {
        const std::lock_guard lock(m_shared->mutex);
        if (!m_shared->started) {
            try {
                // std::thread keeps its own copy of the shared pointer, so Shared outlives this
                // object when the thread is detached.
                m_thread = std::thread(&CSendLine::Run, m_shared);
            } catch (const std::system_error&) {
                return nullptr;
            }
            m_shared->started = true;
        }
        m_shared->queue.push_back(call);
    }
    m_shared->changed.notify_all();
    return call;
}

bool CSendLine::WaitReturned(const CLongCall& call, DWORD limitMs) const
{
    std::unique_lock lock(m_shared->mutex);
    // Run notifies after every call; on time-out the result is the predicate's last value, false
    // for a call still running.
    return m_shared->changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&call] { return Returned(call); });
}

bool CSendLine::Returned(const CLongCall& call)
{
    // Acquire pairs with Run's release store, so whoever sees Returned also sees m_result.
    return call.m_stage.load(std::memory_order_acquire) == CLongCall::Returned;
}

MMRESULT CSendLine::Result(const CLongCall& call)
{
    return call.m_result;
}

bool CSendLine::Withdraw(CLongCall& call)
{
    const std::lock_guard lock(m_shared->mutex);
    // Run sets Calling under this same lock, so Waiting here means the call is still queued; a
    // second Withdraw returns false.
    if (call.m_stage.load() != CLongCall::Waiting)
        return false;
    call.m_stage.store(CLongCall::Withdrawn);
    std::erase_if(m_shared->queue, [&call](const std::shared_ptr<CLongCall>& queued) { return queued.get() == &call; });
    return true;
}

void CSendLine::Abandon(CLongCall& call)
{
    const std::lock_guard lock(m_shared->mutex);
    // Counted at most once and never after returning, so Run's decrement cannot take the count
    // below zero.
    if (Returned(call) || call.m_abandoned)
        return;
    call.m_abandoned = true;
    ++m_shared->abandonedRunning;
}

bool CSendLine::Wedged() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->abandonedRunning > 0;
}

bool CSendLine::Busy(HMIDIOUT handle) const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->BusyLocked(handle);
}

bool CSendLine::WaitFree(HMIDIOUT handle, DWORD limitMs) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, std::chrono::milliseconds(limitMs),
                                      [this, handle] { return !m_shared->BusyLocked(handle); });
}

bool CSendLine::CloseWhenFree(HMIDIOUT handle)
{
    const std::lock_guard lock(m_shared->mutex);
    // Example: with two calls on H queued, H is listed now; it stays busy after the first returns
    // and is closed after the second.
    if (!m_shared->BusyLocked(handle))
        return false;
    m_shared->closeWhenFree.push_back(handle);
    return true;
}

void CSendLine::Run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // With stop set, the loop still makes every queued call before it returns.
        shared->changed.wait(lock, [&shared] { return shared->stop || !shared->queue.empty(); });
        if (shared->queue.empty())
            return; // stopped, and every queued call made
        std::shared_ptr<CLongCall> call = shared->queue.front();
        shared->queue.pop_front();
        shared->current = call;
        call->m_stage.store(CLongCall::Calling);
        lock.unlock();
        const MMRESULT result = midiOutLongMsg(call->m_handle, call->m_header, HEADER_SIZE);
        lock.lock();
        call->m_result = result;
        call->m_stage.store(CLongCall::Returned, std::memory_order_release);
        shared->current.reset();
        if (call->m_abandoned)
            --shared->abandonedRunning;
        std::vector<HMIDIOUT> freed;
        std::erase_if(shared->closeWhenFree, [&](HMIDIOUT handle) {
            const bool free = !shared->BusyLocked(handle);
            if (free)
                freed.push_back(handle);
            return free;
        });
        shared->changed.notify_all();
        if (!freed.empty()) {
            // The closes go into the driver, so they run without the lock.
            lock.unlock();
            for (HMIDIOUT handle : freed)
                CloseFreedDevice(handle);
            lock.lock();
        }
    }
}

} // namespace dravo
