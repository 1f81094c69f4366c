// The fake's shared state; every function takes Lock() before touching it and
// calls back into the code under test only after releasing it.
#pragma once

#include "fake_winmm.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fake::detail {

struct PendingOut {
    HMIDIOUT handle = nullptr;
    MIDIHDR* header = nullptr;
    std::uint64_t dueMs = 0; // UINT64_MAX: not on its own
    bool onReset = true;
    bool blocked = false; // held by a midiOutLongMsg call that has not returned
};

struct InDevice {
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    DWORD flags = 0;
    bool started = false;
    std::deque<MIDIHDR*> queued;
};

struct Feed {
    HMIDIIN handle = nullptr;
    std::vector<std::uint8_t> message;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> deliveries{0};
    std::atomic<bool> inHand{false}; // a buffer taken off the queue, not yet handed back
    std::thread thread;
};

struct Ticker {
    UINT id = 0;
    UINT period = 1;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

struct TimerEvent {
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    UINT flags = 0;
    std::shared_ptr<Ticker> ticker;
};

struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    std::map<std::string, std::deque<MMRESULT>, std::less<>> scripts;
    std::uint64_t now = 0;
    std::uintptr_t nextHandle = 0x1000;
    std::vector<std::uintptr_t> opened;

    std::vector<std::string> outNames;
    std::vector<std::string> inNames;

    Completion completion = Completion::Immediate;
    std::uint32_t completionMs = 0;
    std::set<HMIDIOUT> outOpen;
    std::vector<PendingOut> pendingOut;
    // Blocked midiOutLongMsg calls wait on `released` until their header is done.
    bool blockingIgnoresReset = false;
    std::size_t blockedSends = 0;
    std::condition_variable released;

    std::map<HMIDIIN, InDevice> inDevices;
    HMIDIIN lastIn = nullptr;
    std::vector<std::uint8_t> resetBytes;
    ResetHandBack resetHandBack = ResetHandBack::BeforeReturning;
    struct Returning {
        HMIDIIN handle;
        InDevice device;
        MIDIHDR* header;
    };
    std::vector<Returning> returning;
    std::shared_ptr<Feed> feed;

    std::uintptr_t nextEvent = 0xE000;
    std::set<HANDLE> events;
    std::set<HANDLE> signalledEvents;

    int heapFailCountdown = 0;
    std::set<void*> liveBlocks;

    UINT periodMin = 1;
    UINT nextTimerId = 1;
    bool tickThreads = false;
    std::map<UINT, TimerEvent> timers;
    std::vector<std::shared_ptr<Ticker>> unjoined;
    std::atomic<std::size_t> ticksAlive{0};
};

State& S();

// Logs the call and returns its scripted result, or `otherwise`. Caller holds the lock.
MMRESULT Record(std::string name, std::initializer_list<std::uintptr_t> args, MMRESULT otherwise = MMSYSERR_NOERROR);

template <typename T>
std::uintptr_t Arg(T* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// A fresh handle, noted in `opened`. Caller holds the lock.
template <typename Handle>
Handle NewHandle()
{
    const std::uintptr_t value = S().nextHandle++;
    S().opened.push_back(value);
    return reinterpret_cast<Handle>(value);
}

// Marks an output header done, as the device does from a thread of its own.
void SetDone(MIDIHDR* header);
// Completes the held output headers that are due.
void CompleteDue(bool reset, HMIDIOUT handle);

// Stops a ticker; joins it unless the caller is its own thread.
void StopTicker(const std::shared_ptr<Ticker>& ticker, bool join);
// Stops and joins the input feed.
void StopFeed(const std::shared_ptr<Feed>& feed);

void CallInCallback(const InDevice& device, HMIDIIN handle, UINT message, DWORD_PTR param1);
// What virtual time passing does to input: hand-backs deferred by a reset are
// made, and a feed's hand-back in progress is over. Caller holds no lock.
void LetInputCatchUp();

} // namespace fake::detail
