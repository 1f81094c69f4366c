/*
 * Emulates the process heap with the C allocator. GetProcessHeap hands out the address of a
 * private variable as the only heap handle, and HeapAlloc and HeapFree accept no other handle.
 */
#include "platform/api/winapi.h"

#include <cstdlib>

namespace {
// One process heap; any non-null value names it.
int g_processHeap;
} // namespace

extern "C" HANDLE WINAPI GetProcessHeap()
{
    return &g_processHeap;
}

extern "C" LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    if (heap != &g_processHeap)
        return nullptr;
    // A zero-byte request allocates one byte, so a successful call never returns null.
    void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

extern "C" BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID block)
{
    if (heap != &g_processHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::free(block);
    return TRUE;
}
