/*
 * Backs the doorbell with a Win32 semaphore: each ring adds one count, and a wait takes one count
 * and then empties the rest, so piled-up rings end in one wake-up.
 */
#include "platform/winmm/emulation/doorbell.h"

#include <climits>

namespace dravo::winmm {

Doorbell::Doorbell()
    : m_semaphore(CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr))
{
}

Doorbell::~Doorbell()
{
    if (m_semaphore != nullptr)
        CloseHandle(m_semaphore);
}

void Doorbell::Ring() noexcept
{
    ReleaseSemaphore(m_semaphore, 1, nullptr);
}

void Doorbell::Wait(std::chrono::milliseconds timeout) noexcept
{
    const long long ms = timeout.count() < 0 ? 0 : static_cast<long long>(timeout.count());
    // INFINITE is 0xFFFFFFFF: a bounded wait stays below it.
    const DWORD limit = static_cast<DWORD>(ms < 0xFFFFFFFELL ? ms : 0xFFFFFFFELL);
    // On timeout or failure no count was taken, so there is nothing to drain.
    if (WaitForSingleObject(m_semaphore, limit) != WAIT_OBJECT_0)
        return;
    while (WaitForSingleObject(m_semaphore, 0) == WAIT_OBJECT_0) {
    }
}

} // namespace dravo::winmm
