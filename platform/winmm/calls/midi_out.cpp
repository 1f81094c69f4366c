// midiOut* for builds without WinMM: checks the handle and header rules here, then
// hands the call to the open device.
#include "platform/api/winapi.h"

#include "platform/winmm/emulation/callback_kind.h"
#include "platform/winmm/emulation/caps.h"
#include "platform/winmm/calls/device_list.h"
#include "platform/winmm/calls/devices.h"
#include "platform/winmm/emulation/error_text.h"
#include "platform/winmm/emulation/header_flags.h"
#include "platform/winmm/calls/last_open.h"

#include <climits>

using namespace dravo::winmm;

extern "C" UINT WINAPI midiOutGetNumDevs()
{
    // Like the input count, each call lists afresh and keeps the names for the following caps
    // queries.
    return static_cast<UINT>(ListDevices(Direction::Output).size());
}

extern "C" MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR deviceId, LPMIDIOUTCAPSA caps, UINT capsSize)
{
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    // Ids beyond unsigned are refused before the narrowing cast.
    if (deviceId > UINT_MAX)
        return MMSYSERR_BADDEVICEID;
    const std::optional<std::string> name = DeviceName(Direction::Output, static_cast<unsigned>(deviceId));
    if (!name)
        return MMSYSERR_BADDEVICEID;
    MIDIOUTCAPSA filled{};
    filled.wMid = MANUFACTURER_UNKNOWN;
    filled.wPid = PRODUCT_UNKNOWN;
    filled.vDriverVersion = DRIVER_VERSION;
    SetProductName(filled.szPname, *name);
    // Every device is reported as a MIDI port, and 0xFFFF sets all 16 channel bits.
    filled.wTechnology = MOD_MIDIPORT;
    filled.wChannelMask = 0xFFFF;
    CopyCaps(filled, caps, capsSize);
    return MMSYSERR_NOERROR;
}

namespace {

MMRESULT OpenOutputDevice(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    OutputDevice::Client client;
    if (const MMRESULT rc = TakeCallback(flags, callback, instance, client); rc != MMSYSERR_NOERROR)
        return rc;
    // Checked after the callback flags, so flag errors take precedence over a mapper request.
    if (deviceId == MIDI_MAPPER)
        return MMSYSERR_BADDEVICEID; // there is no MIDI mapper here
    const auto device = FindDevice(Direction::Output, deviceId);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    std::unique_ptr<IOutputDriver> driver;
    // The backend is opened before a handle id is reserved, so a failed open reserves nothing.
    if (const MMRESULT rc = device->backend->OpenOutput(device->entry, driver); rc != MMSYSERR_NOERROR)
        return rc;
    HandleTable<OutputDevice>& table = OpenOutputs();
    const std::uintptr_t id = table.Reserve();
    client.handle = reinterpret_cast<HMIDIOUT>(id);
    // Inserted and handed out before Opened runs, so the handle is already valid when Opened runs.
    const auto output = std::make_shared<OutputDevice>(std::move(driver), client);
    table.Insert(id, output);
    *handle = client.handle;
    output->Opened();
    return MMSYSERR_NOERROR;
}

} // namespace

extern "C" MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                                       DWORD flags)
{
    return RecordOpenResult(OpenOutputDevice(handle, deviceId, callback, instance, flags));
}

extern "C" MMRESULT WINAPI midiOutClose(HMIDIOUT handle)
{
    const auto device = OpenOutputs().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    const MMRESULT rc = device->Close();
    // A failed close keeps the handle in the table, so the caller can still use it or close it
    // again.
    if (rc == MMSYSERR_NOERROR)
        OpenOutputs().Erase(handle);
    return rc;
}

extern "C" MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    if (!OpenOutputs().Find(handle))
        return MMSYSERR_INVALHANDLE;
    return PrepareHeader(header, headerSize);
}

extern "C" MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    const auto device = OpenOutputs().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    const MMRESULT rc = UnprepareHeader(header, headerSize);
    // The header is the caller's again either way; after a loss its message may not
    // have got out, and a device that is gone is all the caller can still be told.
    if (rc == MMSYSERR_NOERROR && device->Lost())
        return MMSYSERR_NODRIVER;
    return rc;
}

extern "C" MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize)
{
    const auto device = OpenOutputs().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // A header that fails CheckHeader never reaches the device.
    if (const MMRESULT rc = CheckHeader(header, headerSize); rc != MMSYSERR_NOERROR)
        return rc;
    return device->LongMsg(*header);
}

extern "C" MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    const auto device = OpenOutputs().Find(handle);
    // Short messages carry no header, so only the handle is checked.
    return device ? device->ShortMsg(message) : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiOutReset(HMIDIOUT handle)
{
    const auto device = OpenOutputs().Find(handle);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT error, LPSTR text, UINT textSize)
{
    return CopyErrorText(error, text, textSize);
}
