// The callback a midiInOpen or midiOutOpen asks for.
#pragma once

#include "platform/api/winapi.h"

namespace dravo::winmm {

template <class Handle>
using MidiProc = void(CALLBACK*)(Handle, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

template <class Handle>
struct MidiClient {
    MidiProc<Handle> proc = nullptr; // none with CALLBACK_NULL
    DWORD_PTR instance = 0;
    Handle handle = nullptr;

    void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) const
    {
        if (proc != nullptr)
            proc(handle, message, instance, param1, param2);
    }
};

// WinMM documents CALLBACK_NULL, _FUNCTION, _THREAD and _WINDOW for midiInOpen and
// midiOutOpen, and CALLBACK_EVENT for output only. We offer the null and function
// kinds (all the updater uses); any other kind, CALLBACK_EVENT on an input included,
// is MMSYSERR_INVALFLAG. A function kind without a function is MMSYSERR_INVALPARAM.
template <class Handle>
MMRESULT TakeCallback(DWORD flags, DWORD_PTR callback, DWORD_PTR instance, MidiClient<Handle>& client)
{
    switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
        return MMSYSERR_NOERROR;
    case CALLBACK_FUNCTION:
        if (callback == 0)
            return MMSYSERR_INVALPARAM;
        client.proc = reinterpret_cast<MidiProc<Handle>>(callback);
        client.instance = instance;
        return MMSYSERR_NOERROR;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

} // namespace dravo::winmm
