// A rawmidi input: a reader thread of the backend waits for bytes and pushes them
// into the layer's ring as they come; it never calls the application.
#pragma once

#include "platform/winmm/alsa/rawmidi_io.h"
#include "platform/winmm/alsa/wake_fd.h"
#include "platform/winmm/emulation/backend.h"

#include <atomic>
#include <thread>

namespace dravo::winmm {

class AlsaMidiIn final : public IInputDriver {
public:
    AlsaMidiIn(std::unique_ptr<IRawMidiIo> io, IInputSink& sink);
    ~AlsaMidiIn() override;

private:
    static std::unique_ptr<IRawMidiIo> Sized(std::unique_ptr<IRawMidiIo> io);
    void ReadLoop();

    std::unique_ptr<IRawMidiIo> m_io;
    IInputSink& m_sink;
    WakeFd m_wake;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

} // namespace dravo::winmm
