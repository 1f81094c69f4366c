// The call log, scripted results, the virtual clock, Sleep and the heap.
#include "fake_state.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace fake {
namespace detail {

// Function-local static made on first use and shared by every fake function for the whole process,
// so only Reset separates one test's state from the next.
State& S()
{
    static State state;
    return state;
}

// The result is chosen before the call is logged: the head of the function's script queue, else
// `otherwise`. For example, after Script("midiInOpen", X, 2), three calls return X, X, then
// `otherwise`. A drained queue stays in the map and is skipped by the empty check.
MMRESULT Record(std::string name, std::initializer_list<std::uintptr_t> args, MMRESULT otherwise)
{
    State& s = S();
    MMRESULT result = otherwise;
    if (auto script = s.scripts.find(name); script != s.scripts.end() && !script->second.empty()) {
        result = script->second.front();
        script->second.pop_front();
    }
    // Logged whether the result was scripted or not, so a refused call still shows up in Calls and
    // Names.
    s.calls.push_back(Call{std::move(name), std::vector<std::uintptr_t>(args)});
    return result;
}

} // namespace detail

using namespace detail;

void Reset()
{
    State& s = S();
    // Tickers and the feed are gathered under the lock but stopped after it is released, because
    // their threads run callbacks that may call back into the fake and take the same mutex.
    std::vector<std::shared_ptr<Ticker>> tickers;
    std::shared_ptr<Feed> feed;
    {
        const std::lock_guard lock(s.mutex);
        // Running timers with their own threads, plus those a non-synchronous timeKillEvent left
        // running; each one gets joined below.
        for (auto& [id, event] : s.timers) {
            if (event.ticker)
                tickers.push_back(event.ticker);
        }
        tickers.insert(tickers.end(), s.unjoined.begin(), s.unjoined.end());
        feed = std::move(s.feed);
    }
    for (const auto& ticker : tickers)
        StopTicker(ticker, true);
    // A call a test left blocked returns before the state is cleared under it.
    ReleaseBlockedSends();
    {
        std::unique_lock lock(s.mutex);
        // Waits until every blocked midiOutLongMsg call has left the fake, so none is still inside
        // it when pendingOut and the rest are cleared.
        s.released.wait(lock, [&s] { return s.blockedSends == 0; });
    }
    if (feed)
        StopFeed(feed);

    const std::lock_guard lock(s.mutex);
    // The blocks came from malloc or calloc in HeapAlloc, so they are released with std::free.
    for (void* block : s.liveBlocks)
        std::free(block);
    s.liveBlocks.clear();
    s.calls.clear();
    s.scripts.clear();
    s.now = 0;
    // Handles restart from the same value as State's initializer, so each test sees the same
    // handle numbers.
    s.nextHandle = 0x1000;
    s.opened.clear();
    s.outNames.clear();
    s.inNames.clear();
    s.completion = Completion::Immediate;
    s.completionMs = 0;
    s.outOpen.clear();
    s.pendingOut.clear();
    s.blockingIgnoresReset = false;
    s.inDevices.clear();
    s.lastIn = nullptr;
    s.resetBytes.clear();
    s.resetHandBack = ResetHandBack::BeforeReturning;
    s.returning.clear();
    s.heapFailCountdown = 0;
    s.periodMin = 1;
    s.nextTimerId = 1;
    s.tickThreads = false;
    s.timers.clear();
    s.unjoined.clear();
}

// Returns a copy taken under the lock, so callers can walk it without holding the mutex.
std::vector<Call> Calls()
{
    const std::lock_guard lock(S().mutex);
    return S().calls;
}

std::vector<std::uintptr_t> Opened()
{
    const std::lock_guard lock(S().mutex);
    return S().opened;
}

std::vector<Call> CallsNamed(std::string_view name)
{
    std::vector<Call> named;
    // Calls() is a fresh copy, so moving entries out of it touches no shared state.
    for (Call& call : Calls()) {
        if (call.name == name)
            named.push_back(std::move(call));
    }
    return named;
}

std::size_t Count(std::string_view name)
{
    return CallsNamed(name).size();
}

std::vector<std::string> Names(Show show)
{
    // Show::Platform leaves out these names: the clock, the heap and the event calls. std::less<>
    // lets `contains` look up a name without building a new string.
    static const std::set<std::string, std::less<>> quiet{"Sleep",     "timeGetTime", "GetProcessHeap",
                                                          "HeapAlloc", "HeapFree",    "CreateEventA",
                                                          "SetEvent",  "ResetEvent",  "WaitForSingleObject"};
    std::vector<std::string> names;
    for (Call& call : Calls()) {
        if (show == Show::All || !quiet.contains(call.name))
            names.push_back(std::move(call.name));
    }
    return names;
}

// Appends to any queue already there: Script(f, A) then Script(f, B) yields A and then B. A
// `times` of 0 or less adds nothing.
void Script(std::string_view function, MMRESULT result, int times)
{
    const std::lock_guard lock(S().mutex);
    auto& queue = S().scripts[std::string(function)];
    for (int i = 0; i < times; ++i)
        queue.push_back(result);
}

std::uint32_t Now()
{
    const std::lock_guard lock(S().mutex);
    // Only the low 32 bits are returned: with now = 0x100000005, Now() gives 5.
    return static_cast<std::uint32_t>(S().now);
}

void SetNow(std::uint64_t now)
{
    const std::lock_guard lock(S().mutex);
    S().now = now;
}

void FailHeapAlloc(int nth)
{
    const std::lock_guard lock(S().mutex);
    // Countdown: with nth = 2, the first HeapAlloc lowers it to 1 and succeeds, and the second
    // lowers it to 0 and fails. After that the countdown stays at 0 and allocations succeed again.
    // Passing 0 disables it.
    S().heapFailCountdown = nth;
}

std::size_t LiveBlocks()
{
    const std::lock_guard lock(S().mutex);
    return S().liveBlocks.size();
}

} // namespace fake

using namespace fake::detail;

extern "C" void WINAPI Sleep(DWORD milliseconds)
{
    {
        const std::lock_guard lock(S().mutex);
        Record("Sleep", {milliseconds});
        S().now += milliseconds;
        // Output headers that are now due are completed while the lock is still held. Input
        // catch-up runs afterwards, without the lock, because it hands buffers back through the
        // port's callback.
        CompleteDue(false, nullptr);
    }
    LetInputCatchUp();
}

// Events: a wait on one moves the virtual clock on, but only up to the moment
// an output header is due, which ends the wait as the device's done
// notification would.
extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL, BOOL initialState, LPCSTR)
{
    const std::lock_guard lock(S().mutex);
    State& s = S();
    // Event handles are counter values that are never dereferenced. They come from their own
    // counter, which is separate from nextHandle.
    auto* event = reinterpret_cast<HANDLE>(s.nextEvent++);
    Record("CreateEventA", {Arg(event), static_cast<std::uintptr_t>(initialState)});
    s.events.insert(event);
    if (initialState)
        s.signalledEvents.insert(event);
    return event;
}

extern "C" BOOL WINAPI SetEvent(HANDLE event)
{
    const std::lock_guard lock(S().mutex);
    Record("SetEvent", {Arg(event)});
    if (!S().events.contains(event))
        return FALSE;
    S().signalledEvents.insert(event);
    return TRUE;
}

extern "C" BOOL WINAPI ResetEvent(HANDLE event)
{
    const std::lock_guard lock(S().mutex);
    Record("ResetEvent", {Arg(event)});
    // Succeeds for any known event, whether or not it was signalled. The erase runs first, so a
    // signalled event is always cleared.
    return S().signalledEvents.erase(event) != 0 || S().events.contains(event) ? TRUE : FALSE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    DWORD result = WAIT_TIMEOUT;
    {
        const std::lock_guard lock(S().mutex);
        State& s = S();
        Record("WaitForSingleObject", {Arg(object), milliseconds});
        if (!s.events.contains(object))
            return WAIT_FAILED;
        // A signal is consumed by the wait, so every event behaves as auto-reset here.
        if (s.signalledEvents.erase(object) != 0)
            return WAIT_OBJECT_0;
        // The clock moves to the earliest held output header due within the wait, or else by the
        // whole timeout. For example, with now = 100, a timeout of 50 and a header due at 120, the
        // clock moves to 120. Headers due at or before now never shorten the wait.
        std::uint64_t until = s.now + milliseconds;
        for (const PendingOut& pending : s.pendingOut) {
            if (pending.dueMs > s.now && pending.dueMs < until)
                until = pending.dueMs;
        }
        const std::size_t held = s.pendingOut.size();
        s.now = until;
        CompleteDue(false, nullptr);
        // Success means that completing due headers shrank pendingOut. Otherwise, with now = 100
        // and no header due, the clock reaches 150 and the result is WAIT_TIMEOUT.
        if (s.pendingOut.size() != held)
            result = WAIT_OBJECT_0;
    }
    LetInputCatchUp();
    return result;
}

extern "C" DWORD WINAPI timeGetTime()
{
    const std::lock_guard lock(S().mutex);
    Record("timeGetTime", {});
    return static_cast<DWORD>(S().now);
}

namespace {
// Only its address matters: it is the one heap handle that HeapAlloc and HeapFree accept.
int g_processHeap;
}

extern "C" HANDLE WINAPI GetProcessHeap()
{
    const std::lock_guard lock(S().mutex);
    Record("GetProcessHeap", {});
    return &g_processHeap;
}

extern "C" LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    const std::lock_guard lock(S().mutex);
    State& s = S();
    Record("HeapAlloc", {Arg(heap), flags, bytes});
    if (heap != &g_processHeap)
        return nullptr;
    // The countdown is checked before any memory is taken. It is only decremented while positive.
    if (s.heapFailCountdown > 0 && --s.heapFailCountdown == 0)
        return nullptr;
    // A zero-byte request is raised to 1, so each success returns a distinct non-null block that
    // liveBlocks can track.
    void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, std::max<SIZE_T>(bytes, 1))
                                                  : std::malloc(std::max<SIZE_T>(bytes, 1));
    if (block != nullptr)
        s.liveBlocks.insert(block);
    return block;
}

extern "C" BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    const std::lock_guard lock(S().mutex);
    State& s = S();
    Record("HeapFree", {Arg(heap), flags, Arg(block)});
    // A pointer not in liveBlocks, whether already freed or never handed out, returns FALSE and is
    // not passed to free.
    if (heap != &g_processHeap || s.liveBlocks.erase(block) == 0)
        return FALSE;
    std::free(block);
    return TRUE;
}
