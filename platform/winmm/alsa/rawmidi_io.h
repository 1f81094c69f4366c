// The byte stream of one rawmidi device behind a seam: the ALSA backend reads and
// writes through it, and tests put plain file descriptors (a pipe) in its place.
// Both ends are non-blocking; waiting is done with poll.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dravo::winmm {

// ALSA's default kernel buffer (4 KiB) is less than one write message (about 4.7 KB);
// both directions ask for this much, so a whole message fits.
inline constexpr std::size_t RAWMIDI_BUFFER_BYTES = 16 * 1024;

class IRawMidiIo {
public:
    virtual ~IRawMidiIo() = default;
    // Bytes moved (> 0), 0 when nothing can move now, < 0 (-errno) when the device is gone.
    virtual long Read(std::span<std::uint8_t> bytes) = 0;
    virtual long Write(std::span<const std::uint8_t> bytes) = 0;
    // Descriptors to poll for `events` (POLLIN or POLLOUT).
    virtual std::vector<pollfd> PollFds(short events) = 0;
    // Sizes the kernel's buffer for the stream (a pipe's capacity in tests); 0, or
    // -errno when the device keeps its own size.
    virtual int SetBufferSize(std::size_t bytes) = 0;
    // Output: bytes written but not yet taken by the device (still in the kernel's
    // buffer); < 0 (-errno) when the device is gone.
    virtual long Pending() = 0;
    // Output: throws away what the device has not taken yet, so that nothing is left
    // for a close to wait for.
    virtual void Drop() = 0;
};

// Takes ownership of the descriptors (-1 for a direction not used) and closes them.
std::unique_ptr<IRawMidiIo> MakeFdRawMidiIo(int readFd, int writeFd);

} // namespace dravo::winmm
