// Unnamed events for builds without Win32: CreateEventA, SetEvent, ResetEvent
// and WaitForSingleObject with the Win32 contract for auto- and manual-reset
// events. SetEvent takes a short lock and never blocks otherwise, so a device
// callback may call it.
//
// Not modelled: names, and closing an event. The program makes a few events
// that a device may signal at any time, also after the program is done with
// them, so an event is kept until the process ends.
#include "platform/api/winapi.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

struct EventObject {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
    // Counts SetEvent calls: a manual-reset event set and reset at once still
    // releases every thread that was waiting when it was set.
    std::uint64_t sets = 0;
};

std::mutex g_eventsMutex;

std::unordered_set<EventObject*>& Events()
{
    static auto* events = new std::unordered_set<EventObject*>;
    return *events;
}

// The event behind `handle`; null, with the error set, when it is not one.
EventObject* Find(HANDLE handle)
{
    std::lock_guard lock(g_eventsMutex);
    auto* object = static_cast<EventObject*>(handle);
    if (Events().contains(object))
        return object;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

} // namespace

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name != nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* object = new (std::nothrow) EventObject;
    if (object == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    try {
        std::lock_guard lock(g_eventsMutex);
        Events().insert(object);
    } catch (const std::bad_alloc&) {
        delete object;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return object;
}

extern "C" BOOL WINAPI SetEvent(HANDLE event)
{
    EventObject* object = Find(event);
    if (object == nullptr)
        return FALSE;
    {
        std::lock_guard lock(object->mutex);
        object->signalled = true;
        ++object->sets;
    }
    if (object->manualReset)
        object->changed.notify_all();
    else
        object->changed.notify_one();
    return TRUE;
}

extern "C" BOOL WINAPI ResetEvent(HANDLE event)
{
    EventObject* object = Find(event);
    if (object == nullptr)
        return FALSE;
    std::lock_guard lock(object->mutex);
    object->signalled = false;
    return TRUE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    EventObject* object = Find(handle);
    if (object == nullptr)
        return WAIT_FAILED;
    std::unique_lock lock(object->mutex);
    const std::uint64_t setsBefore = object->sets;
    auto released = [&] { return object->signalled || (object->manualReset && object->sets != setsBefore); };
    if (milliseconds == INFINITE)
        object->changed.wait(lock, released);
    else if (!object->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), released))
        return WAIT_TIMEOUT;
    if (!object->manualReset)
        object->signalled = false;
    return WAIT_OBJECT_0;
}
