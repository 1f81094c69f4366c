/*
 * Emulates Sleep with the standard library: zero yields the thread, and any other value sleeps for
 * at least that many milliseconds.
 */
#include "platform/api/winapi.h"

#include <chrono>
#include <thread>

extern "C" void WINAPI Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
