// The ALSA backend's byte handling, with a pipe where the rawmidi device would be.
#include "callback_recorder.h"

#include "platform/winmm/alsa/alsa_midi_in.h"
#include "platform/winmm/alsa/alsa_midi_out.h"
#include "platform/winmm/emulation/header_flags.h"
#include "platform/winmm/emulation/in_device.h"
#include "platform/winmm/emulation/out_device.h"
#include "rawmidi_device_model.h"

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dravo::winmm::test {
namespace {

constexpr int PIPE_BYTES = 4096; // ALSA's default rawmidi buffer
// A full write message to the unit: 4096 bytes packed to 4682, plus 18 bytes of frame.
constexpr std::size_t WRITE_MESSAGE_BYTES = 4700;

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

Bytes ReadAll(int fd, std::size_t count, std::atomic<std::size_t>* readSoFar)
{
    Bytes bytes;
    std::uint8_t chunk[512];
    while (bytes.size() < count) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        readSoFar->store(bytes.size());
        std::this_thread::sleep_for(200us); // a device slower than the writer
    }
    return bytes;
}

TEST(AlsaOutput, LargeSysExGoesOutWholeAtTheSpeedTheDeviceTakesIt)
{
    Pipe pipe;
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)));
    const Bytes message = SysExOf(20000);
    std::atomic<std::size_t> readSoFar{0};
    auto reader = std::async(std::launch::async, ReadAll, pipe.fds[0], message.size(), &readSoFar);
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(out.Write(message, cancel), MMSYSERR_NOERROR);
    // Done only once the device has taken the last byte.
    EXPECT_EQ(readSoFar.load(), message.size());
    ASSERT_EQ(reader.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(reader.get(), message);
}

TEST(AlsaOutput, CancelEndsAWriteTheDeviceDoesNotTake)
{
    Pipe pipe; // nobody reads
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)));
    std::atomic<bool> cancel{false};
    auto writer = std::async(std::launch::async, [&] { return out.Write(SysExOf(2 * RAWMIDI_BUFFER_BYTES), cancel); });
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
    auto writer = std::async(std::launch::async, [&] { return out.Write(SysExOf(2 * RAWMIDI_BUFFER_BYTES), cancel); });
    ASSERT_EQ(writer.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(writer.get(), MIDIERR_NOTREADY);
}

// Records what the backend asks of the device, and takes every byte at once.
class RecordingRawMidiIo final : public IRawMidiIo {
public:
    struct Log {
        std::vector<std::string> calls;
        std::vector<std::size_t> bufferSizes;
    };
    RecordingRawMidiIo(Log& log, int bufferResult)
        : m_log(log)
        , m_bufferResult(bufferResult)
    {
    }
    long Read(std::span<std::uint8_t>) override
    {
        m_log.calls.push_back("read");
        return -EPIPE; // ends the reader at once
    }
    long Write(std::span<const std::uint8_t> bytes) override
    {
        m_log.calls.push_back("write");
        return static_cast<long>(bytes.size());
    }
    std::vector<pollfd> PollFds(short) override { return {}; }
    int SetBufferSize(std::size_t bytes) override
    {
        m_log.calls.push_back("buffer");
        m_log.bufferSizes.push_back(bytes);
        return m_bufferResult;
    }
    long Pending() override { return 0; }
    void Drop() override { m_log.calls.push_back("drop"); }

private:
    Log& m_log;
    int m_bufferResult;
};

TEST(AlsaOutput, AsksForABufferThatHoldsAWholeWriteMessageBeforeTheFirstByte)
{
    static_assert(RAWMIDI_BUFFER_BYTES >= 2 * WRITE_MESSAGE_BYTES);
    // A device that refuses the size is still written to, in pieces as it takes them.
    for (const int refusal : {0, -EINVAL}) {
        RecordingRawMidiIo::Log log;
        AlsaMidiOut out(std::make_unique<RecordingRawMidiIo>(log, refusal));
        const std::atomic<bool> cancel{false};
        EXPECT_EQ(out.Write(SysExOf(WRITE_MESSAGE_BYTES), cancel), MMSYSERR_NOERROR);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"buffer", "write"}));
        log.calls.clear();
        EXPECT_EQ(log.bufferSizes, (std::vector<std::size_t>{RAWMIDI_BUFFER_BYTES}));
    }
}

TEST(AlsaOutput, AWholeWriteMessageGoesIntoTheKernelBufferButIsNotDoneUntilTaken)
{
    // With the default 4 KiB the message would not even fit.
    Pipe pipe; // nobody reads
    AlsaMidiOut out(MakeFdRawMidiIo(-1, pipe.Take(1)), 100ms);
    EXPECT_EQ(fcntl(pipe.fds[0], F_GETPIPE_SZ), static_cast<int>(RAWMIDI_BUFFER_BYTES));
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(out.Write(SysExOf(WRITE_MESSAGE_BYTES), cancel), MIDIERR_NOTREADY);
    int queued = 0;
    ASSERT_EQ(ioctl(pipe.fds[0], FIONREAD, &queued), 0);
    EXPECT_EQ(queued, static_cast<int>(WRITE_MESSAGE_BYTES));
}

// A unit that takes USB-MIDI data at the DIN rate needs 1.5 s for a write message.
// Each send is done when the unit has taken its last byte, not when the bytes are
// in the kernel's buffer: the answer's wait then starts when the unit can answer.
TEST(AlsaOutput, SendIsDoneWhenTheSlowUnitHasTakenTheLastByte)
{
    RawMidiDeviceModel device({.bytesPerSecond = 3125});
    AlsaMidiOut out(device.Io());
    const std::atomic<bool> cancel{false};
    std::size_t sent = 0;
    for (const std::size_t length : {std::size_t{6}, std::size_t{180}, std::size_t{40}}) {
        EXPECT_EQ(out.Write(SysExOf(length), cancel), MMSYSERR_NOERROR);
        const auto doneAt = RawMidiDeviceModel::Clock::now();
        sent += length;
        EXPECT_EQ(device.Taken(), sent);
        EXPECT_GE(doneAt, device.LastByteTaken());
    }
    EXPECT_EQ(device.Drops(), 0);
}

struct StuckCase {
    const char* name;
    RawMidiDeviceModel::Shape shape;
    std::chrono::milliseconds stallLimit;
    bool reset; // the owner resets the device (a cancel, a send over its time)
    bool lost;
};

// A unit that stopped taking data, or was unplugged, with a message half out: the
// step ends at once or within the stall limit, nothing is left for the kernel to
// wait for, and the close takes milliseconds (the kernel's own drain takes 10 s).
TEST(AlsaOutput, StalledOrUnpluggedUnitLeavesNothingForTheCloseToWaitFor)
{
    const StuckCase cases[] = {
        {"stalled, reset", {.bytesPerSecond = 0}, 5000ms, true, false},
        {"stalled past the limit", {.bytesPerSecond = 0}, 30ms, false, false},
        {"unplugged mid-write",
         {.bytesPerSecond = 0, .bufferBytes = 2048, .goneAfterWritten = 2048},
         5000ms,
         false,
         true},
        {"unplugged while taking", {.bytesPerSecond = 100000, .goneAfterTaken = 1000}, 5000ms, false, true},
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawMidiDeviceModel device(c.shape);
        const auto output = std::make_shared<OutputDevice>(std::make_unique<AlsaMidiOut>(device.Io(), c.stallLimit));
        Header message(SysExOf(WRITE_MESSAGE_BYTES));
        message.header.dwFlags = MHDR_PREPARED;
        ASSERT_EQ(output->LongMsg(message.header), MMSYSERR_NOERROR);
        if (c.reset) {
            ASSERT_TRUE(WaitUntil([&] { return device.Written() == WRITE_MESSAGE_BYTES; }));
            EXPECT_FALSE(message.Done()); // in the kernel's buffer is not sent
            EXPECT_EQ(output->Reset(), MMSYSERR_NOERROR);
        }
        ASSERT_TRUE(WaitUntil([&] { return message.Done(); }));
        EXPECT_EQ(output->Lost(), c.lost);
        const auto closing = std::chrono::steady_clock::now();
        EXPECT_EQ(output->Close(), MMSYSERR_NOERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 100ms);
        EXPECT_EQ(device.PendingAtClose(), 0u);
        EXPECT_LT(device.Taken(), WRITE_MESSAGE_BYTES);
        if (!c.lost) {
            EXPECT_GE(device.Drops(), 1);
        }
    }
}

// Unplugged in the middle of a message: the device is lost for good, the message is
// not counted as sent, and nothing more is written.
TEST(AlsaOutput, UnpluggedMidWriteLosesTheDeviceAndTheMessage)
{
    RawMidiDeviceModel device({.bytesPerSecond = 0, .goneAfterWritten = 2000});
    AlsaMidiOut out(device.Io());
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(out.Write(SysExOf(WRITE_MESSAGE_BYTES), cancel), MMSYSERR_NODRIVER);
    EXPECT_TRUE(out.Lost());
    EXPECT_EQ(out.Write(SysExOf(6), cancel), MMSYSERR_NODRIVER);
    EXPECT_EQ(device.Written(), 2000u);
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

TEST(AlsaInput, AsksForTheSameBufferBeforeReading)
{
    RecordingRawMidiIo::Log log;
    RecordingInputSink sink;
    {
        AlsaMidiIn in(std::make_unique<RecordingRawMidiIo>(log, 0), sink);
        const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (!sink.Lost() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(sink.Lost());
    }
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], "buffer");
    EXPECT_EQ(log.calls[1], "read");
    EXPECT_EQ(log.bufferSizes, (std::vector<std::size_t>{RAWMIDI_BUFFER_BYTES}));
}

} // namespace
} // namespace dravo::winmm::test
