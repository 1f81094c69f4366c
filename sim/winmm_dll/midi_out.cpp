// midiOut*: every message goes to the simulated unit at once, so a header is
// done before midiOutLongMsg returns.
#include "sim/winmm_dll/device_caps.h"
#include "sim/winmm_dll/guarded.h"
#include "sim/winmm_dll/handle_table.h"
#include "sim/winmm_dll/port_callback.h"
#include "sim/winmm_dll/sim_session.h"
#include "sim/winmm_dll/win.h"

#include <span>

using namespace dravo::simdll;

namespace {

// One open output handle. m_closed is set by midiOutClose under the session lock, and it is read
// under that lock before any byte or MOM_DONE goes out, so a caller that found the port just
// before the close sends nothing after it.
struct OutPort {
    explicit OutPort(CPortCallback callback) : m_callback(callback) {}
    CPortCallback m_callback;
    bool m_closed = false;
    HMIDIOUT m_handle = nullptr;
};

// The table is allocated once and never freed, so no destructor runs at DLL unload. Every lookup,
// add and remove in this file happens with the session's lock held.
CHandleTable<OutPort>& Ports()
{
    static auto* const table = new CHandleTable<OutPort>();
    return *table;
}

// The port of an open handle, looked up under the session's lock; null when none.
std::shared_ptr<OutPort> FindPort(HMIDIOUT handle)
{
    const std::lock_guard lock(CSimSession::Get().Mutex());
    return Ports().Find(handle);
}

// The answer holds only at the moment of the lookup. The sending paths keep the shared_ptr
// instead, and Deliver checks m_closed again.
bool IsOpen(HMIDIOUT handle)
{
    return FindPort(handle) != nullptr;
}

// Bytes of a short message by its status byte; 0 for what is no short message.
std::size_t ShortLength(std::uint8_t status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0; // running status has no meaning to a unit we cannot see; SysEx needs a header
    // Channel messages: program change (0xCn) and channel pressure (0xDn) carry one data byte, so
    // 0xC5 gives 2, while 0x90 (note on) gives 3.
    if (status < 0xF0) {
        const std::uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    // Of the system common bytes, 0xF1 and 0xF3 take one data byte and 0xF2 takes two. Everything
    // else from 0xF4 to 0xFF, such as 0xF8, is a single byte.
    if (status == 0xF1 || status == 0xF3)
        return 2;
    if (status == 0xF2)
        return 3;
    return 1;
}

// Hands bytes to the unit; false when the port was closed meanwhile.
bool Deliver(const std::shared_ptr<OutPort>& port, std::span<const std::uint8_t> bytes)
{
    CSimSession& session = CSimSession::Get();
    {
        // The unit is looked up and fed under one hold of the lock, so a close cannot slip between
        // the m_closed check and ReceiveBytes.
        const std::lock_guard lock(session.Mutex());
        dravo::sim::CSimUnit* unit = session.Unit();
        if (port->m_closed || unit == nullptr)
            return false;
        unit->ReceiveBytes(bytes, session.NowMs());
    }
    // Notifying after the lock is released wakes waiters on Changed, such as an input delivery
    // loop, to look for answers this input may have made due.
    session.Changed().notify_all();
    return true;
}

} // namespace

extern "C" {

UINT WINAPI midiOutGetNumDevs()
{
    return 1;
}

MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR id, LPMIDIOUTCAPSA caps, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        // Both a device number accepted by IsOurDevice and an open handle get the same caps. A
        // channel mask of 0xFFFF sets all 16 channel bits.
        if (!IsOurDevice(id)) {
            const std::lock_guard lock(CSimSession::Get().Mutex());
            // WinMM also takes an open handle in place of the number.
            if (Ports().Find(reinterpret_cast<const void*>(id)) == nullptr)
                return MMSYSERR_BADDEVICEID;
        }
        MIDIOUTCAPSA full{};
        full.wTechnology = MOD_MIDIPORT;
        full.wChannelMask = 0xFFFF;
        return CopyCaps(full, caps, size);
    });
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    return Guarded([&]() -> MMRESULT {
        if (handle == nullptr)
            return MMSYSERR_INVALPARAM;
        *handle = nullptr;
        if (!IsOurDevice(id))
            return MMSYSERR_BADDEVICEID;
        if (!CPortCallback::Supported(flags))
            return MMSYSERR_NOTSUPPORTED;
        CSimSession& session = CSimSession::Get();
        std::unique_lock lock(session.Mutex());
        auto port = std::make_shared<OutPort>(CPortCallback(flags, callback, instance));
        // This can build the unit and refuses a second output with MMSYSERR_ALLOCATED. The handle
        // is only added to the table after it succeeds, so a refused open leaves no entry.
        const MMRESULT opened = session.OpenPort(Direction::Out);
        if (opened != MMSYSERR_NOERROR)
            return opened;
        port->m_handle = reinterpret_cast<HMIDIOUT>(Ports().Add(port));
        *handle = port->m_handle;
        // Call lets go of the lock during the callback, so the owner may call back into midiOut
        // functions from MOM_OPEN.
        port->m_callback.Call(lock, port->m_handle, MOM_OPEN, 0, 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiOutClose(HMIDIOUT handle)
{
    return Guarded([&]() -> MMRESULT {
        CSimSession& session = CSimSession::Get();
        std::unique_lock lock(session.Mutex());
        const std::shared_ptr<OutPort> port = Ports().Find(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        // The steps run in order. The handle is removed so new lookups fail, and m_closed stops
        // callers that already hold the port. The close then waits out callbacks in flight, gives
        // the device back (the last port writes results), and only then reports MOM_CLOSE.
        Ports().Remove(handle);
        port->m_closed = true;
        port->m_callback.WaitIdle(lock, session.Changed());
        session.ClosePort(Direction::Out);
        port->m_callback.Call(lock, handle, MOM_CLOSE, 0, 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        if (!IsOpen(handle))
            return MMSYSERR_INVALHANDLE;
        return dravo::winmm::PrepareHeader(header, size);
    });
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        if (!IsOpen(handle))
            return MMSYSERR_INVALHANDLE;
        return dravo::winmm::UnprepareHeader(header, size);
    });
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    return Guarded([&]() -> MMRESULT {
        const std::shared_ptr<OutPort> port = FindPort(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        const MMRESULT checked = CheckHeader(header, size);
        if (checked != MMSYSERR_NOERROR)
            return checked;
        const DWORD flags = HeaderFlags(*header);
        if ((flags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        if ((flags & MHDR_INQUEUE) != 0)
            return MIDIERR_STILLPLAYING;
        // The header is marked queued and not done for the whole delivery, so a second
        // midiOutLongMsg with the same header in the meantime gets MIDIERR_STILLPLAYING.
        ChangeHeaderFlags(*header, MHDR_DONE, MHDR_INQUEUE);
        // Exactly dwBufferLength bytes, read once while the header is ours.
        const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
        if (!Deliver(port, std::span(data, header->dwBufferLength))) {
            ChangeHeaderFlags(*header, MHDR_INQUEUE, 0);
            return MMSYSERR_INVALHANDLE;
        }
        // DONE is set before MOM_DONE, so a callback that queues the header again sees it
        // finished.
        ChangeHeaderFlags(*header, MHDR_INQUEUE, MHDR_DONE);
        CSimSession& session = CSimSession::Get();
        std::unique_lock lock(session.Mutex());
        // A close may have come between delivery and this lock, and then no MOM_DONE is sent.
        if (!port->m_closed)
            port->m_callback.Call(lock, handle, MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
        return MMSYSERR_NOERROR;
    });
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    return Guarded([&]() -> MMRESULT {
        const std::shared_ptr<OutPort> port = FindPort(handle);
        if (port == nullptr)
            return MMSYSERR_INVALHANDLE;
        // The message is packed low byte first. 0x00403C90 gives 90 3C 40, a note on of length 3,
        // while 0x000005C0 gives C0 05 and the third byte is not sent.
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message), static_cast<std::uint8_t>(message >> 8),
                                       static_cast<std::uint8_t>(message >> 16)};
        const std::size_t length = ShortLength(bytes[0]);
        if (length == 0)
            return MMSYSERR_INVALPARAM;
        return Deliver(port, std::span(bytes, length)) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    });
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle)
{
    // Nothing is ever queued: every header is done when midiOutLongMsg returns.
    return IsOpen(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

} // extern "C"
