/*
 * Puts the WinMM backend on ALSA rawmidi. Devices are listed from the catalog's cards. Opening a
 * device opens its rawmidi port by key, non-blocking and in one direction, and wraps the handle in
 * an output or input driver. The process-wide backend is a function-local static, built on first
 * use with sysfs at /sys.
 */
#include "platform/winmm/alsa/alsa_backend.h"

#include "platform/winmm/alsa/alsa_messages.h"
#include "platform/winmm/alsa/alsa_midi_in.h"
#include "platform/winmm/alsa/alsa_midi_out.h"
#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <cerrno>

namespace dravo::winmm {

namespace {

MMRESULT OpenError(int error)
{
    // A rawmidi device takes one opener; on a desktop PipeWire's MIDI bridge often holds it.
    return error == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
}

} // namespace

AlsaBackendImpl::AlsaBackendImpl(IRawMidiCatalog& catalog, std::filesystem::path sysfsRoot)
    : m_catalog(catalog)
    , m_sysfsRoot(std::move(sysfsRoot))
{
    // This runs before any alsa-lib call the backend makes.
    QuietAlsaLib();
}

std::vector<DeviceEntry> AlsaBackendImpl::List(Direction direction)
{
    return DevicesOf(m_catalog.Cards(direction), m_sysfsRoot);
}

MMRESULT AlsaBackendImpl::OpenOutput(const DeviceEntry& device, std::unique_ptr<IOutputDriver>& driver)
{
    snd_rawmidi_t* handle = nullptr;
    // A null input pointer opens only the output stream. A negative errno of -EBUSY becomes
    // MMSYSERR_ALLOCATED, any other failure becomes MMSYSERR_NODRIVER, and driver stays unset.
    if (const int rc = snd_rawmidi_open(nullptr, &handle, device.key.c_str(), SND_RAWMIDI_NONBLOCK); rc < 0)
        return OpenError(rc);
    driver = std::make_unique<AlsaMidiOut>(MakeAlsaRawMidiIo(handle, RawMidiStream::Output));
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaBackendImpl::OpenInput(const DeviceEntry& device, IInputSink& sink, std::unique_ptr<IInputDriver>& driver)
{
    snd_rawmidi_t* handle = nullptr;
    // Only the input stream is opened, and the driver is given the sink that receives the bytes it
    // reads.
    if (const int rc = snd_rawmidi_open(&handle, nullptr, device.key.c_str(), SND_RAWMIDI_NONBLOCK); rc < 0)
        return OpenError(rc);
    driver = std::make_unique<AlsaMidiIn>(MakeAlsaRawMidiIo(handle, RawMidiStream::Input), sink);
    return MMSYSERR_NOERROR;
}

IBackend& AlsaBackend()
{
    static AlsaBackendImpl backend(AlsaRawMidiCatalog(), "/sys");
    return backend;
}

} // namespace dravo::winmm
