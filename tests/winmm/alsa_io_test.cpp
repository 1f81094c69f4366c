// The ALSA backend's byte handling, with a pipe where the rawmidi device would be.
#include "callback_recorder.h"

#include "platform/winmm/alsa/alsa_midi_in.h"
#include "platform/winmm/alsa/alsa_midi_out.h"
#include "platform/winmm/core/in_device.h"

#include <csignal>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace dravo::winmm::test {
namespace {

constexpr int PIPE_BYTES = 4096;

struct Pipe {
    Pipe()
    {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[1], F_SETPIPE_SZ, PIPE_BYTES);
    }
    ~Pipe()
    {
        for (const int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    // Hands one end to the code under test, which closes it.
    int Take(int end)
    {
        const int fd = fds[end];
        fds[end] = -1;
        return fd;
    }
    int fds[2] = {-1, -1};
};

Bytes ReadAll(int fd, std::size_t count, std::size_t* readWhenDone, const std::atomic<bool>* writerDone)
{
    Bytes bytes;
    std::uint8_t chunk[512];
    while (bytes.size() < count) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (readWhenDone != nullptr && writerDone->load() && *readWhenDone == 0)
            *readWhenDone = bytes.size();
        std::this_thread::sleep_for(200us); // a device slower than the writer
    }
    return bytes;
}

TEST(AlsaOutput, LargeSysExGoesOutWholeAtTheSpeedTheDeviceTakesIt)
{
    Pipe pipe;
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)));
    const Bytes message = SysExOf(20000);
    std::atomic<bool> writerDone{false};
    std::size_t readWhenDone = 0;
    auto reader = std::async(std::launch::async, ReadAll, pipe.fds[0], message.size(), &readWhenDone, &writerDone);
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(out.Write(message, cancel), MMSYSERR_NOERROR);
    writerDone.store(true);
    ASSERT_EQ(reader.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(reader.get(), message);
    // Write returned only when at most a pipe's worth was still on its way.
    EXPECT_GE(readWhenDone + PIPE_BYTES + 512, message.size());
}

TEST(AlsaOutput, CancelEndsAWriteTheDeviceDoesNotTake)
{
    Pipe pipe; // nobody reads
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)));
    std::atomic<bool> cancel{false};
    auto writer = std::async(std::launch::async, [&] { return out.Write(SysExOf(3 * PIPE_BYTES), cancel); });
    ASSERT_EQ(writer.wait_for(20ms), std::future_status::timeout); // blocked on a full pipe
    cancel.store(true);
    out.WakeWriter();
    ASSERT_EQ(writer.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(writer.get(), MIDIERR_NOTREADY);
    EXPECT_FALSE(out.Lost());
}

TEST(AlsaOutput, StalledDeviceFailsTheWriteAfterTheLimit)
{
    Pipe pipe;
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)), 30ms);
    const std::atomic<bool> cancel{false};
    auto writer = std::async(std::launch::async, [&] { return out.Write(SysExOf(3 * PIPE_BYTES), cancel); });
    ASSERT_EQ(writer.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(writer.get(), MIDIERR_NOTREADY);
}

TEST(AlsaOutput, DeviceGoneIsLostForGood)
{
    std::signal(SIGPIPE, SIG_IGN); // a pipe says "gone" with a signal; rawmidi with an error code
    Pipe pipe;
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)));
    close(pipe.Take(0));
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(out.Write(Bytes{0x90, 0x3C, 0x64}, cancel), MMSYSERR_NODRIVER);
    EXPECT_TRUE(out.Lost());
    EXPECT_EQ(out.Write(Bytes{0x90, 0x3C, 0x64}, cancel), MMSYSERR_NODRIVER);
}

class RecordingInputSink final : public IInputSink {
public:
    void PushBytes(std::span<const std::uint8_t> bytes) noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void DeviceLost() noexcept override { m_lost.store(true); }

    Bytes Received()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    bool Lost() const { return m_lost.load(); }

private:
    std::mutex m_mutex;
    Bytes m_bytes;
    std::atomic<bool> m_lost{false};
};

TEST(AlsaInput, ReaderPushesEveryByteInOrderAndNoticesTheDeviceGoing)
{
    Pipe pipe;
    RecordingInputSink sink;
    {
        AlsaMidiIn in(MakeFdRawMidiIo(pipe.Take(0), -1), sink);
        const Bytes message = SysExOf(10000);
        ASSERT_EQ(write(pipe.fds[1], message.data(), 3000), 3000);
        ASSERT_EQ(write(pipe.fds[1], message.data() + 3000, 3000), 3000);
        ASSERT_EQ(write(pipe.fds[1], message.data() + 6000, 4000), 4000);
        ASSERT_TRUE(WaitUntil([&] { return sink.Received().size() == message.size(); }));
        EXPECT_EQ(sink.Received(), message);
        close(pipe.Take(1));
        EXPECT_TRUE(WaitUntil([&] { return sink.Lost(); }));
    }
}

TEST(AlsaInput, StopsPromptlyWhileWaitingForBytes)
{
    Pipe pipe;
    RecordingInputSink sink;
    auto lifetime = std::async(std::launch::async, [&] {
        AlsaMidiIn in(MakeFdRawMidiIo(pipe.Take(0), -1), sink);
        std::this_thread::sleep_for(5ms); // the reader is in poll by now, or soon
    });
    EXPECT_EQ(lifetime.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_FALSE(sink.Lost());
}

TEST(AlsaInput, SysExSplitAcrossThreeReadsArrivesAsOneBuffer)
{
    Pipe pipe;
    CallbackRecorder recorder;
    InputDevice::Client client{&CallbackRecorder::Proc, recorder.Instance(), nullptr};
    const std::shared_ptr<InputDevice> device = InputDevice::Create(client);
    device->Attach(std::make_unique<AlsaMidiIn>(MakeFdRawMidiIo(pipe.Take(0), -1), *device));
    Header buffer(Bytes(8192, 0));
    buffer.header.dwFlags = MHDR_PREPARED;
    ASSERT_EQ(device->AddBuffer(buffer.header), MMSYSERR_NOERROR);
    ASSERT_EQ(device->Start(), MMSYSERR_NOERROR);

    const Bytes message = SysExOf(700);
    const std::size_t cuts[] = {0, 5, 300, 700};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        const auto size = static_cast<ssize_t>(cuts[i + 1] - cuts[i]);
        ASSERT_EQ(write(pipe.fds[1], message.data() + cuts[i], static_cast<std::size_t>(size)), size);
        std::this_thread::sleep_for(1ms); // separate reads, as a slow device gives them
    }
    ASSERT_TRUE(WaitUntil([&] { return buffer.Done(); }));
    EXPECT_EQ(buffer.Recorded(), message);
    EXPECT_EQ(recorder.CallsOf(MIM_LONGDATA).size(), 1u);
    EXPECT_EQ(device->Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Close(), MMSYSERR_NOERROR);
}

} // namespace
} // namespace dravo::winmm::test
