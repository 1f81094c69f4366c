// midiInGetErrorTextA / midiOutGetErrorTextA: a short text for each result code.
#include "sim/winmm_dll/win.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Searched linearly for the first entry whose code matches. The size 17 is given by hand and has
// to agree with the entries listed.
constexpr std::array<std::pair<MMRESULT, std::string_view>, 17> TEXTS{{
    {MMSYSERR_NOERROR, "No error."},
    {MMSYSERR_ERROR, "The simulated unit could not be set up."},
    {MMSYSERR_BADDEVICEID, "There is no device with that number."},
    {MMSYSERR_NOTENABLED, "The driver is not enabled."},
    {MMSYSERR_ALLOCATED, "The device is open already."},
    {MMSYSERR_INVALHANDLE, "The handle is not an open device."},
    {MMSYSERR_NODRIVER, "There is no driver."},
    {MMSYSERR_NOMEM, "Out of memory."},
    {MMSYSERR_NOTSUPPORTED, "That is not supported."},
    {MMSYSERR_BADERRNUM, "That is no error number."},
    {MMSYSERR_INVALFLAG, "A flag is not valid."},
    {MMSYSERR_INVALPARAM, "A parameter is not valid."},
    {MIDIERR_UNPREPARED, "The header is not prepared."},
    {MIDIERR_STILLPLAYING, "Buffers are still queued."},
    {MIDIERR_NOMAP, "There is no MIDI map."},
    {MIDIERR_NOTREADY, "The device is busy."},
    {MIDIERR_NODEVICE, "The device is not there."},
}};

MMRESULT ErrorText(MMRESULT error, LPSTR text, UINT size)
{
    // A zero size leaves no room even for the terminating zero, so nothing is written.
    if (text == nullptr || size == 0)
        return MMSYSERR_INVALPARAM;
    const auto found =
        std::find_if(TEXTS.begin(), TEXTS.end(), [error](const auto& entry) { return entry.first == error; });
    // An unknown code still leaves an empty, terminated text, since size is at least 1 by here.
    if (found == TEXTS.end()) {
        text[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    // Cut to fit, always ended.
    const std::size_t count = std::min<std::size_t>(found->second.size(), size - 1);
    // With size 5, "No error." keeps 4 characters, "No e", and the zero goes at text[4].
    std::memcpy(text, found->second.data(), count);
    text[count] = '\0';
    return MMSYSERR_NOERROR;
}

} // namespace

extern "C" {

// Both directions share one table, so a code gives the same text from either call.
MMRESULT WINAPI midiInGetErrorTextA(MMRESULT error, LPSTR text, UINT size)
{
    return ErrorText(error, text, size);
}

MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT error, LPSTR text, UINT size)
{
    return ErrorText(error, text, size);
}

} // extern "C"
