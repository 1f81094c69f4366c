// time*: each event has a thread of its own, so ticks of one event never
// overlap, and a kill from another thread waits for a running tick and for the
// thread's end (the TIME_KILL_SYNCHRONOUS promise, given to every event).
#include "sim/winmm_dll/win.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr UINT PERIOD_MIN = 1;
constexpr UINT PERIOD_MAX = 1'000'000;
constexpr UINT CALLBACK_KINDS = TIME_CALLBACK_FUNCTION | TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE;

struct TimerEvent {
    UINT id = 0;
    UINT delayMs = 0;
    bool periodic = false;
    UINT kind = TIME_CALLBACK_FUNCTION;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    bool killed = false;
    bool ticking = false;
    std::thread thread;
};

struct Timers {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<UINT, std::shared_ptr<TimerEvent>> events;
    UINT nextId = 1;
};

// Never destroyed: nothing may run at DLL unload.
Timers& TheTimers()
{
    static auto* const timers = new Timers();
    return *timers;
}

void Tick(const TimerEvent& event)
{
    switch (event.kind) {
    case TIME_CALLBACK_EVENT_SET:
        SetEvent(reinterpret_cast<HANDLE>(event.callback));
        break;
    case TIME_CALLBACK_EVENT_PULSE:
        PulseEvent(reinterpret_cast<HANDLE>(event.callback));
        break;
    default:
        event.callback(event.id, 0, event.user, 0, 0);
        break;
    }
}

void Run(const std::shared_ptr<TimerEvent>& event)
{
    Timers& timers = TheTimers();
    std::unique_lock lock(timers.mutex);
    const auto period = std::chrono::milliseconds(event->delayMs);
    auto due = std::chrono::steady_clock::now() + period;
    while (!event->killed) {
        if (timers.changed.wait_until(lock, due, [&event] { return event->killed; }))
            break;
        event->ticking = true;
        lock.unlock();
        Tick(*event);
        lock.lock();
        event->ticking = false;
        timers.changed.notify_all();
        if (!event->periodic) {
            // A one-shot event ends itself; its id is no longer valid.
            if (!event->killed) {
                timers.events.erase(event->id);
                event->thread.detach();
            }
            break;
        }
        // The next tick keeps the rhythm, but a late one does not make up for lost time.
        due += period;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now;
    }
}

bool ValidPeriod(UINT period)
{
    return period >= PERIOD_MIN && period <= PERIOD_MAX;
}

} // namespace

extern "C" {

DWORD WINAPI timeGetTime()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = PERIOD_MIN;
    caps->wPeriodMax = PERIOD_MAX;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period)
{
    return ValidPeriod(period) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT WINAPI timeEndPeriod(UINT period)
{
    return ValidPeriod(period) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (!ValidPeriod(delay) || callback == nullptr)
        return 0;
    const UINT kind = flags & CALLBACK_KINDS;
    if (kind != TIME_CALLBACK_FUNCTION && kind != TIME_CALLBACK_EVENT_SET && kind != TIME_CALLBACK_EVENT_PULSE)
        return 0;
    try {
        Timers& timers = TheTimers();
        const std::lock_guard lock(timers.mutex);
        auto event = std::make_shared<TimerEvent>();
        event->id = timers.nextId;
        event->delayMs = delay;
        event->periodic = (flags & TIME_PERIODIC) != 0;
        event->kind = kind;
        event->callback = callback;
        event->user = user;
        timers.events.emplace(event->id, event);
        try {
            // The thread waits for the lock, so it sees its own std::thread set.
            event->thread = std::thread([event] { Run(event); });
        } catch (...) {
            timers.events.erase(event->id);
            throw;
        }
        // Never 0, which means failure.
        timers.nextId = timers.nextId == UINT_MAX ? 1 : timers.nextId + 1;
        return event->id;
    } catch (...) {
        return 0;
    }
}

MMRESULT WINAPI timeKillEvent(UINT id)
{
    Timers& timers = TheTimers();
    std::unique_lock lock(timers.mutex);
    const auto found = timers.events.find(id);
    if (found == timers.events.end())
        return MMSYSERR_INVALPARAM;
    const std::shared_ptr<TimerEvent> event = found->second;
    timers.events.erase(found);
    event->killed = true;
    timers.changed.notify_all();
    if (event->thread.get_id() == std::this_thread::get_id()) {
        event->thread.detach(); // killed from its own tick: the thread ends when the tick returns
        return TIMERR_NOERROR;
    }
    timers.changed.wait(lock, [&event] { return !event->ticking; });
    lock.unlock();
    event->thread.join();
    return TIMERR_NOERROR;
}

} // extern "C"
