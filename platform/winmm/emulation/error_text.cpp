/*
 * Turns a WinMM result code into fixed English text: a linear search of a constant table finds the
 * code, and its text is copied into the caller's buffer, cut to fit and always terminated.
 */
#include "platform/winmm/emulation/error_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dravo::winmm {

namespace {

// One table row, a result code and its text as a view of a string literal.
struct ErrorText {
    MMRESULT code;
    std::string_view text;
};

constexpr std::array ERROR_TEXTS{
    ErrorText{MMSYSERR_NOERROR, "No error."},
    ErrorText{MMSYSERR_ERROR, "An unspecified error occurred."},
    ErrorText{MMSYSERR_BADDEVICEID, "There is no MIDI device with this number."},
    ErrorText{MMSYSERR_NOTENABLED, "The device could not be enabled."},
    ErrorText{MMSYSERR_ALLOCATED, "The device is in use by another program."},
    ErrorText{MMSYSERR_INVALHANDLE, "The device handle is not valid or the device is closed."},
    ErrorText{MMSYSERR_NODRIVER, "The device or its MIDI service is not available."},
    ErrorText{MMSYSERR_NOMEM, "Not enough memory."},
    ErrorText{MMSYSERR_NOTSUPPORTED, "The device cannot do this."},
    ErrorText{MMSYSERR_BADERRNUM, "The error number is not known."},
    ErrorText{MMSYSERR_INVALFLAG, "A flag given is not supported."},
    ErrorText{MMSYSERR_INVALPARAM, "A parameter is not valid."},
    ErrorText{MIDIERR_UNPREPARED, "The buffer header has not been prepared."},
    ErrorText{MIDIERR_STILLPLAYING, "Buffers are still queued at the device."},
    ErrorText{MIDIERR_NOMAP, "There is no MIDI map."},
    ErrorText{MIDIERR_NOTREADY, "The device did not take the data in time."},
    ErrorText{MIDIERR_NODEVICE, "The device is no longer present."},
    ErrorText{MIDIERR_INVALIDSETUP, "The MIDI setup is not valid."},
    ErrorText{MIDIERR_BADOPENMODE, "This is not allowed in the mode the device was opened in."},
};

} // namespace

MMRESULT CopyErrorText(MMRESULT error, LPSTR text, UINT size)
{
    // Without room for even the terminator nothing can be written, so the call fails before
    // looking up the code.
    if (text == nullptr || size == 0)
        return MMSYSERR_INVALPARAM;
    const auto found = std::find_if(ERROR_TEXTS.begin(), ERROR_TEXTS.end(),
                                    [error](const ErrorText& entry) { return entry.code == error; });
    if (found == ERROR_TEXTS.end()) {
        // An unknown code still leaves an empty, terminated string in the caller's buffer.
        text[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    // One byte is kept for the terminator: with size 10, "Not enough memory." (18 bytes) copies 9
    // bytes and puts the NUL at text[9].
    const std::size_t count = std::min<std::size_t>(found->text.size(), size - 1);
    std::copy_n(found->text.data(), count, text);
    text[count] = '\0';
    return MMSYSERR_NOERROR;
}

} // namespace dravo::winmm
