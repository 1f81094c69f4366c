// A rawmidi output shaped like the kernel's, behind the ALSA backend's io seam: a
// buffer of fixed size that the unit empties at its own rate in real time (0: a unit
// that takes nothing), a drop that empties it, a close that first waits for what is
// left as the kernel does, and a unit that can be unplugged after some bytes.
#pragma once

#include "platform/winmm/alsa/rawmidi_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace dravo::winmm::test {

class RawMidiDeviceModel {
public:
    using Clock = std::chrono::steady_clock;

    struct Shape {
        std::uint64_t bytesPerSecond = 0;
        std::size_t bufferBytes = RAWMIDI_BUFFER_BYTES;
        // Unplugged once this many bytes have been written (writes fail with ENODEV).
        std::size_t goneAfterWritten = SIZE_MAX;
        // Unplugged once this many bytes have been taken (the status fails with ENODEV).
        std::size_t goneAfterTaken = SIZE_MAX;
    };

    explicit RawMidiDeviceModel(Shape shape)
        : m_shape(shape)
    {
    }

    // The io for the backend; the model must outlive it.
    std::unique_ptr<IRawMidiIo> Io() { return std::make_unique<ModelIo>(*this); }

    std::size_t Written()
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }
    std::size_t Taken()
    {
        std::lock_guard lock(m_mutex);
        Update();
        return m_taken;
    }
    // When the unit took the last byte it has taken so far.
    Clock::time_point LastByteTaken()
    {
        std::lock_guard lock(m_mutex);
        Update();
        return m_lastTaken;
    }
    int Drops()
    {
        std::lock_guard lock(m_mutex);
        return m_drops;
    }
    // Bytes the close found still waiting for the unit.
    std::size_t PendingAtClose()
    {
        std::lock_guard lock(m_mutex);
        return m_pendingAtClose;
    }

private:
    // The kernel waits up to 10 s for a unit to take what is left; 2 s shows it here.
    static constexpr auto CLOSE_DRAIN_LIMIT = std::chrono::seconds(2);

    class ModelIo final : public IRawMidiIo {
    public:
        explicit ModelIo(RawMidiDeviceModel& model)
            : m_model(model)
        {
        }
        ~ModelIo() override { m_model.Close(); }
        long Read(std::span<std::uint8_t>) override { return 0; }
        long Write(std::span<const std::uint8_t> bytes) override { return m_model.Write(bytes.size()); }
        std::vector<pollfd> PollFds(short) override { return {}; }
        int SetBufferSize(std::size_t) override { return 0; }
        long Pending() override { return m_model.Pending(); }
        void Drop() override { m_model.Drop(); }

    private:
        RawMidiDeviceModel& m_model;
    };

    std::size_t Buffered() const { return m_written - m_dropped - m_taken; }
    bool Gone() const { return m_written >= m_shape.goneAfterWritten || m_taken >= m_shape.goneAfterTaken; }

    // The unit takes bytes from the buffer at its rate since the last look.
    void Update()
    {
        const Clock::time_point now = Clock::now();
        if (m_shape.bytesPerSecond != 0 && Buffered() > 0) {
            const double seconds = std::chrono::duration<double>(now - m_lastUpdate).count();
            m_credit += seconds * static_cast<double>(m_shape.bytesPerSecond);
            const auto whole = std::min<std::size_t>(static_cast<std::size_t>(m_credit), Buffered());
            const std::size_t limit = m_shape.goneAfterTaken > m_taken ? m_shape.goneAfterTaken - m_taken : 0;
            const std::size_t took = std::min(whole, limit);
            if (took > 0) {
                m_credit -= static_cast<double>(took);
                m_taken += took;
                // The last of them went when the credit for it was complete.
                m_lastTaken = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                        m_credit / static_cast<double>(m_shape.bytesPerSecond)));
            }
        }
        if (Buffered() == 0)
            m_credit = 0;
        m_lastUpdate = now;
    }

    long Write(std::size_t count)
    {
        std::lock_guard lock(m_mutex);
        Update();
        if (Gone())
            return -ENODEV;
        const std::size_t room = m_shape.bufferBytes - Buffered();
        const std::size_t toGone = m_shape.goneAfterWritten - m_written;
        const std::size_t accepted = std::min({count, room, toGone});
        m_written += accepted;
        return static_cast<long>(accepted);
    }

    long Pending()
    {
        std::lock_guard lock(m_mutex);
        Update();
        if (Gone())
            return -ENODEV;
        return static_cast<long>(Buffered());
    }

    void Drop()
    {
        std::lock_guard lock(m_mutex);
        Update();
        m_dropped += Buffered();
        ++m_drops;
    }

    void Close()
    {
        Clock::time_point until;
        {
            std::lock_guard lock(m_mutex);
            Update();
            m_pendingAtClose = Gone() ? 0 : Buffered();
            until = Clock::now() + CLOSE_DRAIN_LIMIT;
        }
        while (Clock::now() < until && Pending() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const Shape m_shape;
    std::mutex m_mutex;
    std::size_t m_written = 0;
    std::size_t m_taken = 0;
    std::size_t m_dropped = 0;
    double m_credit = 0;
    Clock::time_point m_lastUpdate = Clock::now();
    Clock::time_point m_lastTaken{};
    int m_drops = 0;
    std::size_t m_pendingAtClose = 0;
};

} // namespace dravo::winmm::test
