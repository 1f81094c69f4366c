// The input device below the API: what happens when the driver outruns the reader.
#include "callback_recorder.h"

#include "platform/winmm/emulation/in_device.h"

#include <latch>

namespace dravo::winmm::test {
namespace {

TEST(InputDeviceRing, BytesDroppedWhenTheRingIsFullCutTheSysExExactlyThere)
{
    // The callback blocks the delivery thread on its first MIM_DATA. Bytes pushed after that pile
    // up in the 64-byte ring, and the 100-byte push cannot fit.
    CallbackRecorder recorder;
    std::latch release(1);
    std::atomic<bool> blocked{false};
    recorder.then = [&](HMIDIIN, UINT message, DWORD_PTR) {
        if (message == MIM_DATA && !blocked.exchange(true))
            release.wait(); // the delivery thread is stuck in the application
    };
    InputDevice::Client client{&CallbackRecorder::Proc, recorder.Instance(), nullptr};
    const std::shared_ptr<InputDevice> device = InputDevice::Create(client, 64);
    device->Attach(nullptr);
    Header buffer(Bytes(256, 0));
    // The device is used below the API, so the prepared flag is set here by hand and no prepare
    // call is made.
    buffer.header.dwFlags = MHDR_PREPARED;
    ASSERT_EQ(device->AddBuffer(buffer.header), MMSYSERR_NOERROR);
    ASSERT_EQ(device->Start(), MMSYSERR_NOERROR);

    device->PushBytes(Bytes{0x90, 0x3C, 0x64});
    ASSERT_TRUE(WaitUntil([&] { return blocked.load(); }));
    device->PushBytes(Bytes{0xF0, 0x01, 0x02});
    device->PushBytes(Bytes(100, 0x05)); // does not fit: lost
    device->PushBytes(Bytes{0x03, 0xF7, 0x80, 0x3C, 0x00});
    release.count_down();

    const auto calls = recorder.WaitForCalls(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].message, MIM_DATA);
    // The SysEx is cut where bytes were lost and comes back as an error holding only F0 01 02. The
    // 03 F7 that follow the gap start no message.
    EXPECT_EQ(calls[2].message, MIM_LONGERROR);
    EXPECT_EQ(calls[2].recorded, (Bytes{0xF0, 0x01, 0x02}));
    EXPECT_EQ(calls[3].message, MIM_DATA);
    // The 0x80 0x3C 0x00 note-off is packed with the status in the low byte, so it reads 0x3C80.
    EXPECT_EQ(calls[3].param1, 0x3C80u);
    EXPECT_EQ(device->Close(), MMSYSERR_NOERROR);
}

} // namespace
} // namespace dravo::winmm::test
