// A recording stand-in for WinMM's MIDI and timer calls and the kernel's Sleep
// and heap, linked into unit tests in place of any real implementation.
// Every call is logged with its arguments in order; results can be scripted;
// the clock is virtual (Sleep moves it, timeGetTime reads it); a small device
// model hands input buffers back through the port's callback and completes
// output headers when the test says so.
#pragma once

#include "platform/api/winapi.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

struct Call {
    std::string name;
    std::vector<std::uintptr_t> args;
};

// Forgets every call, script, device and event; joins the fake's threads; clock back to 0.
void Reset();

std::vector<Call> Calls();
std::vector<Call> CallsNamed(std::string_view name);
std::size_t Count(std::string_view name);
enum class Show { Platform, All };
// Names of the calls in order; Show::Platform leaves out Sleep, timeGetTime and the heap.
std::vector<std::string> Names(Show show = Show::Platform);

// The next `times` calls of `function` return `result` instead of their own.
// For timeSetEvent the result is the id returned (0 refuses).
void Script(std::string_view function, MMRESULT result, int times = 1);

std::uint32_t Now();
// Moves the virtual clock to `now` (timeGetTime gives its low 32 bits).
void SetNow(std::uint64_t now);

// Handles given out by successful opens (input and output), in order.
std::vector<std::uintptr_t> Opened();

// Devices the platform lists. A name of 32 characters or more fills the
// capability field without a terminator, as a careless driver might.
void SetOutDevices(std::vector<std::string> names);
void SetInDevices(std::vector<std::string> names);

// When an output device finishes a long message.
enum class Completion {
    Immediate, // before midiOutLongMsg returns
    AfterMs,   // once the virtual clock has moved on `afterMs`, or at a reset
    OnReset,   // only when midiOutReset hands it back
    Never,     // not even then
    // As a driver that sends synchronously: midiOutLongMsg itself returns
    // only once the header is done, which ReleaseBlockedSends does, and a
    // midiOutReset on the device as well unless `ignoreReset`.
    Blocking
};
void SetCompletion(Completion completion, std::uint32_t afterMs = 0);
// For Completion::Blocking: whether midiOutReset ends a blocked call.
void SetBlockingIgnoresReset(bool ignoreReset);
// Calls of midiOutLongMsg inside the fake now.
std::size_t BlockedSends();
// Marks the headers of every blocked call done and lets the calls return.
void ReleaseBlockedSends();
// Headers the output devices still hold.
std::size_t OutHeadersHeld();
std::vector<MIDIHDR*> HeldOutHeaders();

// The input device opened last (null when none is open).
HMIDIIN InHandle();
// Buffers queued at that device.
std::size_t InBuffersQueued();
// As the device: writes `bytes` into the queued buffers, one after the other,
// and hands each back with MIM_LONGDATA; returns the number of hand-backs.
// Bytes for which no buffer is queued are lost, as on a real device.
int DeliverLong(std::span<const std::uint8_t> bytes);
// As a device faster than the port's callback: fills one queued buffer per
// message, all before the first hand-back, then hands them back in order.
// A message for which no buffer is queued is lost. Returns the messages taken.
std::size_t DeliverBackToBack(const std::vector<std::vector<std::uint8_t>>& messages);
// Hands the queued buffer back with MIM_LONGERROR, holding `bytes`.
int DeliverLongError(std::span<const std::uint8_t> bytes);
// As a device that goes away: hands every queued buffer back empty with
// MIM_LONGDATA, unasked; returns the number of hand-backs.
int GiveBackEmpty();
// MIM_DATA with `message` as the first parameter.
void DeliverShort(DWORD message);
// The next midiInReset hands the queued buffer back holding these bytes.
void SetResetBytes(std::vector<std::uint8_t> bytes);
// When midiInReset hands the queued buffers back.
enum class ResetHandBack {
    BeforeReturning, // through the callback, before midiInReset returns
    OnNextSleep,     // from the next Sleep, as a callback thread running behind
    Never            // taken off the queue, but never handed back
};
void SetResetHandBack(ResetHandBack when);
// A device thread that hands `message` back whenever a buffer is queued and
// input is started, until the device is closed (midiInClose joins it). A hand-
// back it has begun is over before the next Sleep returns.
void StartInputFeed(std::vector<std::uint8_t> message);
// Hand-backs the feed has made so far.
std::size_t FeedDeliveries();

// Heap: the `nth` HeapAlloc from now on (1 = the next) returns null.
void FailHeapAlloc(int nth);
std::size_t LiveBlocks();

// Timer.
void SetPeriodMin(UINT periodMin);
// Events started from now on tick on a thread of their own every `period` ms
// of real time. timeKillEvent joins that thread before it returns only when
// the event was set with TIME_KILL_SYNCHRONOUS, as on Windows.
void SetTickThreads(bool on);
std::size_t TickThreadsAlive();
// Runs one tick of event `id` on the caller's thread; false when no such event runs.
bool FireTimer(UINT id);

} // namespace fake
