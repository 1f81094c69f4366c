// Timer services: capabilities, resolution requests, and events that tick
// when the test fires them or, on request, on a thread of their own.
#include "fake_state.h"

#include <chrono>

namespace fake {
namespace detail {

// `stop` is set under the ticker's own mutex so TickLoop's wait predicate sees it, and the notify
// cuts a sleeping wait_for short. When `join` is false the thread is left running and finishes by
// itself.
void StopTicker(const std::shared_ptr<Ticker>& ticker, bool join)
{
    {
        const std::lock_guard lock(ticker->mutex);
        ticker->stop = true;
    }
    ticker->wake.notify_all();
    if (join && ticker->thread.joinable() && ticker->thread.get_id() != std::this_thread::get_id())
        ticker->thread.join();
}

} // namespace detail

using namespace detail;

namespace {

// The first tick comes at once, then one every `period` ms of real time. The callback runs with
// the ticker mutex unlocked, so it may call timeKillEvent on its own timer. A period of 0 makes
// the ticks run back to back.
void TickLoop(const std::shared_ptr<Ticker>& ticker)
{
    std::unique_lock lock(ticker->mutex);
    while (!ticker->stop) {
        lock.unlock();
        ticker->callback(ticker->id, 0, ticker->user, 0, 0);
        lock.lock();
        ticker->wake.wait_for(lock, std::chrono::milliseconds(ticker->period), [&] { return ticker->stop; });
    }
}

} // namespace

void SetPeriodMin(UINT periodMin)
{
    const std::lock_guard lock(S().mutex);
    S().periodMin = periodMin;
}

void SetTickThreads(bool on)
{
    const std::lock_guard lock(S().mutex);
    S().tickThreads = on;
}

std::size_t TickThreadsAlive()
{
    // Read atomically without the state lock. It counts threads from timeSetEvent until their loop
    // has ended.
    return S().ticksAlive.load();
}

bool FireTimer(UINT id)
{
    TimerEvent event;
    {
        const std::lock_guard lock(S().mutex);
        auto found = S().timers.find(id);
        if (found == S().timers.end())
            return false;
        // The event is copied under the lock and its callback called after unlocking, because the
        // callback may call back into the fake.
        event = found->second;
    }
    event.callback(id, 0, event.user, 0, 0);
    return true;
}

} // namespace fake

using namespace fake;
using namespace fake::detail;

extern "C" MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT capsSize)
{
    const std::lock_guard lock(S().mutex);
    const MMRESULT result = Record("timeGetDevCaps", {Arg(caps), capsSize});
    // A scripted failure is returned before the arguments are checked.
    if (result != TIMERR_NOERROR)
        return result;
    if (caps == nullptr || capsSize < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = S().periodMin;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

extern "C" MMRESULT WINAPI timeBeginPeriod(UINT period)
{
    const std::lock_guard lock(S().mutex);
    return Record("timeBeginPeriod", {period});
}

extern "C" MMRESULT WINAPI timeEndPeriod(UINT period)
{
    const std::lock_guard lock(S().mutex);
    return Record("timeEndPeriod", {period});
}

extern "C" MMRESULT WINAPI timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                                        UINT flags)
{
    std::shared_ptr<Ticker> ticker;
    UINT id = 0;
    {
        const std::lock_guard lock(S().mutex);
        State& s = S();
        const UINT next = s.nextTimerId;
        // The default result is the next id, so a scripted value replaces it. If the result is 0,
        // differs from `next` or the callback is null, it is returned as it is: no timer is made
        // and nextTimerId does not move. For example, with nextTimerId = 3, scripting 7 returns 7
        // with nothing registered.
        id = Record("timeSetEvent", {delay, resolution, Arg(callback), user, flags}, next);
        if (id == 0 || id != next || callback == nullptr)
            return id;
        ++s.nextTimerId;
        TimerEvent event{callback, user, flags, nullptr};
        if (s.tickThreads) {
            ticker = std::make_shared<Ticker>();
            ticker->id = id;
            // The delay becomes the tick period. The resolution plays no part in ticking.
            ticker->period = delay;
            ticker->callback = callback;
            ticker->user = user;
            event.ticker = ticker;
            s.ticksAlive.fetch_add(1);
        }
        s.timers[id] = event;
    }
    if (ticker) {
        // The thread starts after the lock is released, because its first tick calls the callback
        // at once.
        ticker->thread = std::thread([ticker] {
            TickLoop(ticker);
            S().ticksAlive.fetch_sub(1);
        });
    }
    return id;
}

extern "C" MMRESULT WINAPI timeKillEvent(UINT timerId)
{
    TimerEvent event;
    {
        const std::lock_guard lock(S().mutex);
        const MMRESULT result = Record("timeKillEvent", {timerId});
        // A scripted failure leaves the timer registered and still running.
        if (result != TIMERR_NOERROR)
            return result;
        auto found = S().timers.find(timerId);
        if (found == S().timers.end())
            return MMSYSERR_INVALPARAM;
        event = found->second;
        S().timers.erase(found);
        // Without the synchronous kill the thread is left to end on its own, as
        // a tick may still be running; Reset joins it.
        if (event.ticker && (event.flags & TIME_KILL_SYNCHRONOUS) == 0)
            S().unjoined.push_back(event.ticker);
    }
    // Stopped outside the state lock, so a tick blocked on that mutex can finish before the join.
    if (event.ticker)
        StopTicker(event.ticker, (event.flags & TIME_KILL_SYNCHRONOUS) != 0);
    return TIMERR_NOERROR;
}
