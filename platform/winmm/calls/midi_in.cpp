// midiIn* for builds without WinMM: checks the handle and header rules here, then
// hands the call to the open device, whose own thread runs the callbacks.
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

extern "C" UINT WINAPI midiInGetNumDevs()
{
    // Each count lists afresh and keeps the names for the caps queries that follow.
    return static_cast<UINT>(ListDevices(Direction::Input).size());
}

extern "C" MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR deviceId, LPMIDIINCAPSA caps, UINT capsSize)
{
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    // UINT_PTR can be wider than unsigned, so larger ids are refused before the cast.
    if (deviceId > UINT_MAX)
        return MMSYSERR_BADDEVICEID;
    const std::optional<std::string> name = DeviceName(Direction::Input, static_cast<unsigned>(deviceId));
    if (!name)
        return MMSYSERR_BADDEVICEID;
    MIDIINCAPSA filled{};
    filled.wMid = MANUFACTURER_UNKNOWN;
    filled.wPid = PRODUCT_UNKNOWN;
    filled.vDriverVersion = DRIVER_VERSION;
    SetProductName(filled.szPname, *name);
    CopyCaps(filled, caps, capsSize);
    return MMSYSERR_NOERROR;
}

namespace {

MMRESULT OpenInputDevice(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    // The handle is cleared first, so the caller finds null on every failure after this point.
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    InputDevice::Client client;
    // Callback flags are checked before the device is looked up, so a bad callback reports its own
    // error even for a bad id.
    if (const MMRESULT rc = TakeCallback(flags, callback, instance, client); rc != MMSYSERR_NOERROR)
        return rc;
    const auto device = FindDevice(Direction::Input, deviceId);
    if (!device)
        return MMSYSERR_BADDEVICEID;

    HandleTable<InputDevice>& table = OpenInputs();
    // The id is reserved before the device is made, because the client needs its handle value in
    // place before the backend starts pushing input.
    const std::uintptr_t id = table.Reserve();
    client.handle = reinterpret_cast<HMIDIIN>(id);
    const std::shared_ptr<InputDevice> input = InputDevice::Create(client);
    std::unique_ptr<IInputDriver> driver;
    if (const MMRESULT rc = device->backend->OpenInput(device->entry, *input, driver); rc != MMSYSERR_NOERROR) {
        // On a failed backend open the device is abandoned and the reserved id is never inserted.
        input->Abandon();
        return rc;
    }
    // The device is inserted and the handle handed out before Attach gives it the driver.
    table.Insert(id, input);
    *handle = client.handle;
    input->Attach(std::move(driver));
    return MMSYSERR_NOERROR;
}

} // namespace

extern "C" MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                                      DWORD flags)
{
    return RecordOpenResult(OpenInputDevice(handle, deviceId, callback, instance, flags));
}

extern "C" MMRESULT WINAPI midiInClose(HMIDIIN handle)
{
    const auto device = OpenInputs().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The handle is erased only when Close succeeds; on failure it stays valid and Close can be
    // tried again.
    const MMRESULT rc = device->Close();
    if (rc == MMSYSERR_NOERROR)
        OpenInputs().Erase(handle);
    return rc;
}

extern "C" MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    // Prepare and unprepare only check that the handle is open; the header rules themselves live
    // in the shared helpers.
    if (!OpenInputs().Find(handle))
        return MMSYSERR_INVALHANDLE;
    return PrepareHeader(header, headerSize);
}

extern "C" MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    if (!OpenInputs().Find(handle))
        return MMSYSERR_INVALHANDLE;
    return UnprepareHeader(header, headerSize);
}

extern "C" MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT headerSize)
{
    const auto device = OpenInputs().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // The header is checked before the device sees it, so AddBuffer only ever gets a header that
    // passes CheckHeader.
    if (const MMRESULT rc = CheckHeader(header, headerSize); rc != MMSYSERR_NOERROR)
        return rc;
    return device->AddBuffer(*header);
}

extern "C" MMRESULT WINAPI midiInStart(HMIDIIN handle)
{
    const auto device = OpenInputs().Find(handle);
    return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiInStop(HMIDIIN handle)
{
    const auto device = OpenInputs().Find(handle);
    return device ? device->Stop() : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiInReset(HMIDIIN handle)
{
    const auto device = OpenInputs().Find(handle);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

extern "C" MMRESULT WINAPI midiInGetErrorTextA(MMRESULT error, LPSTR text, UINT textSize)
{
    return CopyErrorText(error, text, textSize);
}
