// midiIn*: the unit's answers arrive in the buffers the owner queues.
#include "sim/winmm_dll/device_caps.h"
#include "sim/winmm_dll/guarded.h"
#include "sim/winmm_dll/handle_table.h"
#include "sim/winmm_dll/midi_in_port.h"
#include "sim/winmm_dll/sim_session.h"
#include "sim/winmm_dll/win.h"


using namespace dravo::simdll;

namespace {

// Allocated on first use and never deleted, so no destructor runs for it at exit.
CHandleTable<CInPort>& Ports()
{
    static auto* const table = new CHandleTable<CInPort>();
    return *table;
}

// An open handle of this direction, looked up under the session's lock.
bool IsOpen(HMIDIIN handle)
{
    const std::lock_guard lock(CSimSession::Get().Mutex());
    return Ports().Find(handle) != nullptr;
}

} // namespace

extern "C" {

UINT WINAPI midiInGetNumDevs()
{
    // Always one device, matching IsOurDevice, which takes device 0 only.
    return 1;
}

MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR id, LPMIDIINCAPSA caps, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        if (!IsOurDevice(id)) {
            // The lock is held only for the handle lookup. A number that is neither 0 nor a listed
            // input handle is refused.
            const std::lock_guard lock(CSimSession::Get().Mutex());
            // WinMM also takes an open handle in place of the number.
            if (Ports().Find(reinterpret_cast<const void*>(id)) == nullptr)
                return MMSYSERR_BADDEVICEID;
        }
        // Device 0 and an open handle get the same caps, built from a zeroed structure.
        return CopyCaps(MIDIINCAPSA{}, caps, size);
    });
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return Guarded([&]() -> MMRESULT {
        if (handle == nullptr)
            return MMSYSERR_INVALPARAM;
        *handle = nullptr;
        // By here *handle is null, so every refusal below leaves the caller a null handle.
        if (!IsOurDevice(id))
            return MMSYSERR_BADDEVICEID;
        if (!CPortCallback::Supported(flags))
            return MMSYSERR_NOTSUPPORTED;
        CSimSession& session = CSimSession::Get();
        std::unique_lock lock(session.Mutex());
        // The session decides whether the device may be opened; its refusal code is returned as it
        // is.
        const MMRESULT opened = session.OpenPort(Direction::In);
        if (opened != MMSYSERR_NOERROR)
            return opened;
        // The handle value is taken before the port exists because the port is built with it, and
        // the pointer overload of Add then lists it.
        const auto value = reinterpret_cast<HMIDIIN>(NextHandleValue());
        try {
            auto port = std::make_shared<CInPort>(value, CPortCallback(flags, callback, instance));
            Ports().Add(value, port);
            CInPort::StartThread(port);
        } catch (...) {
            Ports().Remove(value);
            session.ClosePort(Direction::In);
            throw;
        }
        const std::shared_ptr<CInPort> port = Ports().Find(value);
        *handle = port->Handle();
        // MIM_OPEN comes only after *handle is set, so the callback sees the handle the caller
        // gets. Call is given the lock because callbacks run without it.
        port->Callback().Call(lock, port->Handle(), MIM_OPEN, 0, 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiInClose(HMIDIIN handle)
{
    return Guarded([&]() -> MMRESULT {
        CSimSession& session = CSimSession::Get();
        std::unique_lock lock(session.Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        // Close may release the lock while it joins the thread, so a port already closing is
        // treated as gone and a second close is refused.
        if (port == nullptr || port->Closing())
            return MMSYSERR_INVALHANDLE;
        // Close refuses while buffers are queued; the port then stays open and listed.
        const MMRESULT closed = port->Close(lock);
        if (closed != MMSYSERR_NOERROR)
            return closed;
        // Unlisting and ClosePort follow a successful Close, and MIM_CLOSE comes last, carrying
        // the handle that no longer looks anything up.
        Ports().Remove(handle);
        session.ClosePort(Direction::In);
        port->Callback().Call(lock, handle, MIM_CLOSE, 0, 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        if (!IsOpen(handle))
            return MMSYSERR_INVALHANDLE;
        // IsOpen releases the lock on return, so PrepareHeader runs without it; the port itself is
        // not needed to prepare.
        return dravo::winmm::PrepareHeader(header, size);
    });
}

MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        const std::lock_guard lock(CSimSession::Get().Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        // Checked after the handle, so a bad handle is reported before a bad header.
        if (header == nullptr || size < sizeof(MIDIHDR))
            return MMSYSERR_INVALPARAM;
        // Unpreparing a header that is not prepared succeeds and changes nothing.
        if ((HeaderFlags(*header) & MHDR_PREPARED) == 0)
            return MMSYSERR_NOERROR;
        // A header still in the port's queue may not be unprepared; Reset hands queued buffers
        // back first.
        if (port->IsQueued(*header))
            return MIDIERR_STILLPLAYING;
        ChangeHeaderFlags(*header, MHDR_PREPARED, 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        const std::lock_guard lock(CSimSession::Get().Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        const MMRESULT checked = CheckHeader(header, size);
        if (checked != MMSYSERR_NOERROR)
            return checked;
        if ((HeaderFlags(*header) & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        // AddBuffer also refuses a port that is closing and a header that is already queued.
        return port->AddBuffer(*header);
    });
}

MMRESULT WINAPI midiInStart(HMIDIIN handle)
{
    return Guarded([&]() -> MMRESULT {
        CSimSession& session = CSimSession::Get();
        const std::lock_guard lock(session.Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        // Start gets the session clock, so answers that fell due before it are dropped at this
        // time and time stamps count from it.
        port->Start(session.NowMs());
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiInStop(HMIDIIN handle)
{
    return Guarded([&]() -> MMRESULT {
        std::unique_lock lock(CSimSession::Get().Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        // Stop and Reset are given the held lock because they call the owner back through
        // Dispatch.
        port->Stop(lock);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiInReset(HMIDIIN handle)
{
    return Guarded([&]() -> MMRESULT {
        std::unique_lock lock(CSimSession::Get().Mutex());
        const std::shared_ptr<CInPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        port->Reset(lock);
        return MMSYSERR_NOERROR;
    });
}

} // extern "C"
