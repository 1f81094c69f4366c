// The device lists and every call the DLL must refuse, with WinMM's codes.
#include "sim_dll_fixture.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace simdll_test {
namespace {

using MidiDevices = SimDllTest;

// With the options variable cleared by SetUp, the DLL shows exactly one input and one output, both
// at index 0 and both reporting the default unit name; the output also has to call itself a MIDI
// port.
TEST_F(MidiDevices, OneInputAndOneOutputBothNamedLumora)
{
    EXPECT_EQ(mm.midiInGetNumDevs(), 1u);
    EXPECT_EQ(mm.midiOutGetNumDevs(), 1u);
    MIDIINCAPSA in{};
    ASSERT_EQ(mm.midiInGetDevCapsA(0, &in, sizeof(in)), MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "Lumora");
    MIDIOUTCAPSA out{};
    ASSERT_EQ(mm.midiOutGetDevCapsA(0, &out, sizeof(out)), MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "Lumora");
    EXPECT_EQ(out.wTechnology, MOD_MIDIPORT);
}

TEST_F(MidiDevices, NameOptionRenamesBothDevices)
{
    // SetUp removes this variable before every test, so the new name applies only within this one,
    // and it must reach both directions.
    SetVariable("LUMORA_SIM_OPTIONS", "--name Second-Unit");
    MIDIINCAPSA in{};
    MIDIOUTCAPSA out{};
    ASSERT_EQ(mm.midiInGetDevCapsA(0, &in, sizeof(in)), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiOutGetDevCapsA(0, &out, sizeof(out)), MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "Second-Unit");
    EXPECT_STREQ(out.szPname, "Second-Unit");
}

TEST_F(MidiDevices, ShortCapsStructureGetsOnlyWhatFits)
{
    MIDIOUTCAPSA caps;
    // Every byte starts as 0x77, so any byte the DLL writes beyond the size it was given shows up
    // as a changed value.
    std::memset(&caps, 0x77, sizeof(caps));
    // The size ends exactly where szPname begins, so the whole name field lies outside the
    // caller's buffer and its first byte must still read 0x77 afterwards.
    const UINT size = offsetof(MIDIOUTCAPSA, szPname);
    ASSERT_EQ(mm.midiOutGetDevCapsA(0, &caps, size), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname[0], 0x77) << "written past the size given";
    // A null caps pointer is refused in both directions even when the size is valid.
    EXPECT_EQ(mm.midiOutGetDevCapsA(0, nullptr, sizeof(caps)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mm.midiInGetDevCapsA(0, nullptr, sizeof(MIDIINCAPSA)), MMSYSERR_INVALPARAM);
}

TEST_F(MidiDevices, OtherDeviceNumbersAndTheMapperAreRefused)
{
    // Ids 1 and 2 lie just past the single device, 0xFFFF is far out of range, and the mapper id
    // is an id this DLL does not offer either.
    for (const UINT id : {1u, 2u, 0xFFFFu, static_cast<UINT>(MIDI_MAPPER)}) {
        SCOPED_TRACE(id);
        MIDIINCAPSA inCaps{};
        MIDIOUTCAPSA outCaps{};
        EXPECT_EQ(mm.midiInGetDevCapsA(id, &inCaps, sizeof(inCaps)), MMSYSERR_BADDEVICEID);
        EXPECT_EQ(mm.midiOutGetDevCapsA(id, &outCaps, sizeof(outCaps)), MMSYSERR_BADDEVICEID);
        // The handles start at a non-null value, so the later null checks prove that a refused
        // open clears them rather than leaving them as they were.
        HMIDIIN in = reinterpret_cast<HMIDIIN>(1);
        HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
        EXPECT_EQ(mm.midiInOpen(&in, id, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
        EXPECT_EQ(mm.midiOutOpen(&out, id, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
        EXPECT_EQ(in, nullptr);
        EXPECT_EQ(out, nullptr);
    }
}

// The callback kinds our WinMM layer offers, and the codes for the others.
TEST_F(MidiDevices, CallbackKindsOtherThanNullAndFunctionAreRefused)
{
    // One row per callback kind: the flags and callback value given to both opens, with the code
    // expected from the input and from the output.
    struct KindCase {
        DWORD flags;
        DWORD_PTR callback;
        MMRESULT in;
        MMRESULT out;
    };
    // An auto-reset event stands in as the callback value for the event, window and thread rows,
    // so those kinds are refused for their flag alone, whatever the value.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const auto eventValue = reinterpret_cast<DWORD_PTR>(event);
    // CALLBACK_FUNCTION itself is accepted, so the last row gives it a null function to check that
    // this is refused with INVALPARAM rather than INVALFLAG.
    const KindCase cases[] = {
        {CALLBACK_EVENT, eventValue, MMSYSERR_INVALFLAG, MMSYSERR_INVALFLAG},
        {CALLBACK_WINDOW, eventValue, MMSYSERR_INVALFLAG, MMSYSERR_INVALFLAG},
        {CALLBACK_THREAD, eventValue, MMSYSERR_INVALFLAG, MMSYSERR_INVALFLAG},
        {CALLBACK_FUNCTION, 0, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // Reset to a non-null value for each row so that every refused open must clear its handle
        // again.
        HMIDIIN in = reinterpret_cast<HMIDIIN>(1);
        HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
        EXPECT_EQ(mm.midiInOpen(&in, 0, c.callback, 0, c.flags), c.in);
        EXPECT_EQ(mm.midiOutOpen(&out, 0, c.callback, 0, c.flags), c.out);
        EXPECT_EQ(in, nullptr);
        EXPECT_EQ(out, nullptr);
    }
    // A refused open takes no device.
    HMIDIOUT out = OpenOut();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    // The event handle is closed only after every row has used its value.
    CloseHandle(event);
}

TEST_F(MidiDevices, DeviceOpenTwiceIsAllocated)
{
    HMIDIOUT out = OpenOut();
    HMIDIOUT second = nullptr;
    // The output is held by the first open, so a second open of device 0 reports ALLOCATED rather
    // than giving out another handle.
    EXPECT_EQ(mm.midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    HMIDIIN in = nullptr;
    // Input and output are separate devices: the input opens while the output is held, and then is
    // itself refused a second time.
    ASSERT_EQ(mm.midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIDIIN secondIn = nullptr;
    EXPECT_EQ(mm.midiInOpen(&secondIn, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    // The reset helper refuses while any port is open; this is the same check SetUp and TearDown
    // rely on.
    EXPECT_EQ(mm.LumoraSimResetUnit(), MMSYSERR_ALLOCATED) << "the unit of open ports stays";
    EXPECT_EQ(mm.midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    // These null handle pointers come after both closes, so the device is free and INVALPARAM can
    // only come from the null pointer, not from the device being taken.
    EXPECT_EQ(mm.midiOutOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mm.midiInOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

TEST_F(MidiDevices, HandlesThatAreNotOpenPortsAreRefused)
{
    // A handle that was valid once and has been closed: the DLL must know it is gone, not merely
    // that it looks like one of its handles.
    HMIDIOUT closedOut = OpenOut();
    ASSERT_EQ(mm.midiOutClose(closedOut), MMSYSERR_NOERROR);
    HMIDIIN openIn = nullptr;
    // Kept open so that, cast to an output handle, it is a live handle of the wrong direction.
    ASSERT_EQ(mm.midiInOpen(&openIn, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    std::vector<char> data(16, 0);
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = 16;
    // The prepared flag is set by hand so that no header check can refuse first; each call must
    // fail on the handle itself.
    header.dwFlags = MHDR_PREPARED;

    // The four bad outputs: null, a value no open returned, the closed output, and the still-open
    // input.
    const HMIDIOUT badOuts[] = {nullptr, reinterpret_cast<HMIDIOUT>(0x1234), closedOut,
                                reinterpret_cast<HMIDIOUT>(openIn)};
    for (const HMIDIOUT out : badOuts) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(out));
        // 0x90 is passed as a status byte alone, but the bad handle must be refused before the
        // message is looked at.
        EXPECT_EQ(mm.midiOutShortMsg(out, 0x90), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiOutLongMsg(out, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiOutPrepareHeader(out, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiOutUnprepareHeader(out, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiOutReset(out), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_INVALHANDLE);
    }
    // The input is closed here so that its handle turns stale for the input loop, which also tries
    // the closed output cast to an input handle.
    ASSERT_EQ(mm.midiInClose(openIn), MMSYSERR_NOERROR);
    const HMIDIIN closedIn = openIn;
    const HMIDIIN badIns[] = {nullptr, reinterpret_cast<HMIDIIN>(0x1234), closedIn,
                              reinterpret_cast<HMIDIIN>(closedOut)};
    for (const HMIDIIN in : badIns) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(in));
        EXPECT_EQ(mm.midiInAddBuffer(in, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInPrepareHeader(in, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInUnprepareHeader(in, &header, sizeof(header)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInStart(in), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInStop(in), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInReset(in), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(mm.midiInClose(in), MMSYSERR_INVALHANDLE);
    }
}

// Each case starts from a good header that has not been prepared and spoils exactly one thing,
// either in the header or in the size argument, then states the code expected from the prepare
// call and from the send.
struct HeaderCase {
    const char* what;
    std::function<void(MIDIHDR&, UINT&)> spoil; // turns a good, unprepared header bad
    MMRESULT prepare;
    MMRESULT send;
};

TEST_F(MidiDevices, BadHeadersAreRefusedWithTheirCodes)
{
    // The cases are a size one byte short of MIDIHDR, null data, a zero length, and 65537 bytes,
    // which is one byte more than 64 KiB.
    const HeaderCase cases[] = {
        {"size argument too small", [](MIDIHDR&, UINT& size) { size = sizeof(MIDIHDR) - 1; }, MMSYSERR_INVALPARAM,
         MMSYSERR_INVALPARAM},
        {"no data", [](MIDIHDR& h, UINT&) { h.lpData = nullptr; }, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM},
        {"empty buffer", [](MIDIHDR& h, UINT&) { h.dwBufferLength = 0; }, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM},
        {"longer than 64 KiB", [](MIDIHDR& h, UINT&) { h.dwBufferLength = 65537; }, MMSYSERR_INVALPARAM,
         MMSYSERR_INVALPARAM},
    };
    HMIDIOUT out = OpenOut();
    HMIDIIN in = nullptr;
    ASSERT_EQ(mm.midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> data(16, 0);
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh header for each case, so a spoiled field from one case cannot carry over into
        // the next.
        MIDIHDR header{};
        header.lpData = data.data();
        header.dwBufferLength = 16;
        UINT size = sizeof(MIDIHDR);
        c.spoil(header, size);
        EXPECT_EQ(mm.midiOutPrepareHeader(out, &header, size), c.prepare);
        // The same header is tried on the input too, since both directions must check it in the
        // same way.
        EXPECT_EQ(mm.midiInPrepareHeader(in, &header, size), c.prepare);
        header.dwFlags = MHDR_PREPARED; // prepared or not, the send itself must check
        EXPECT_EQ(mm.midiOutLongMsg(out, &header, size), c.send);
        EXPECT_EQ(mm.midiInAddBuffer(in, &header, size), c.send);
    }
    // A null header is refused for sending and for queuing alike.
    EXPECT_EQ(mm.midiOutLongMsg(out, nullptr, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mm.midiInAddBuffer(in, nullptr, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);

    // A correct header whose dwFlags is 0 has not been prepared; the send must refuse it with
    // MIDIERR_UNPREPARED and leave its flags at 0, neither queued nor done.
    MIDIHDR unprepared{};
    unprepared.lpData = data.data();
    unprepared.dwBufferLength = 16;
    EXPECT_EQ(mm.midiOutLongMsg(out, &unprepared, sizeof(unprepared)), MIDIERR_UNPREPARED);
    EXPECT_EQ(mm.midiInAddBuffer(in, &unprepared, sizeof(unprepared)), MIDIERR_UNPREPARED);
    EXPECT_EQ(unprepared.dwFlags, 0u);

    EXPECT_EQ(mm.midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiDevices, ErrorTextsAreCutToFitAndUnknownNumbersRefused)
{
    char text[128];
    // The text from the input call is kept so the output call can be checked to give exactly the
    // same string for the same code.
    ASSERT_EQ(mm.midiInGetErrorTextA(MIDIERR_STILLPLAYING, text, sizeof(text)), MMSYSERR_NOERROR);
    const std::string full = text;
    EXPECT_FALSE(full.empty());
    ASSERT_EQ(mm.midiOutGetErrorTextA(MIDIERR_STILLPLAYING, text, sizeof(text)), MMSYSERR_NOERROR);
    EXPECT_EQ(full, text);

    char small[6];
    // With the buffer filled with 'x', the string read back is five characters long only if the
    // DLL wrote a terminator at index 5.
    std::memset(small, 'x', sizeof(small));
    ASSERT_EQ(mm.midiInGetErrorTextA(MIDIERR_STILLPLAYING, small, sizeof(small)), MMSYSERR_NOERROR);
    // A 6-byte buffer holds the first 5 characters of the full text plus the terminating zero.
    EXPECT_EQ(std::string(small), full.substr(0, sizeof(small) - 1));

    // 12345 is not a code the DLL has any text for, so it is refused with BADERRNUM.
    EXPECT_EQ(mm.midiInGetErrorTextA(12345, text, sizeof(text)), MMSYSERR_BADERRNUM);
    // A null buffer and a zero size are both refused, even for a code that does have a text.
    EXPECT_EQ(mm.midiInGetErrorTextA(MMSYSERR_NOMEM, nullptr, 10), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mm.midiOutGetErrorTextA(MMSYSERR_NOMEM, text, 0), MMSYSERR_INVALPARAM);
}

TEST_F(MidiDevices, OutputCallbackGetsOpenDoneAndClose)
{
    // Records each callback's message and param1; the instance value passed at open is the address
    // of this object, which lets the static callback find it.
    struct Seen {
        std::vector<std::pair<UINT, DWORD_PTR>> events;
        static void CALLBACK Callback(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
        {
            reinterpret_cast<Seen*>(instance)->events.emplace_back(message, param1);
        }
    } seen;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(mm.midiOutOpen(&out, 0, reinterpret_cast<DWORD_PTR>(&Seen::Callback), reinterpret_cast<DWORD_PTR>(&seen),
                             CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<char> data = {'\xF0', '\x7E', '\x00', '\x06', '\x01', '\xF7'};
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    // The header goes through the whole round: prepare, send, wait for MHDR_DONE, then unprepare,
    // all before the close.
    ASSERT_EQ(mm.midiOutPrepareHeader(out, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiOutLongMsg(out, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitForDone(header));
    ASSERT_EQ(mm.midiOutUnprepareHeader(out, &header, sizeof(header)), MMSYSERR_NOERROR);
    // The close waits for the sender thread, so MOM_DONE has come before MOM_CLOSE.
    ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    // MOM_DONE names the header; MOM_OPEN and MOM_CLOSE carry nothing in their parameters.
    ASSERT_EQ(seen.events.size(), 3u);
    // Only the message is compared for open and close, while MOM_DONE must carry the address of
    // the very header that was sent.
    EXPECT_EQ(seen.events[0].first, static_cast<UINT>(MOM_OPEN));
    EXPECT_EQ(seen.events[1], (std::pair<UINT, DWORD_PTR>{MOM_DONE, reinterpret_cast<DWORD_PTR>(&header)}));
    EXPECT_EQ(seen.events[2].first, static_cast<UINT>(MOM_CLOSE));
}

// The sender thread must wake for its stop however the close falls against it.
// Under Wine a lost wake-up hung midiOutClose on the join: these rounds, run
// after the callback test above, hung within a few repeats of the pair.
TEST_F(MidiDevices, ManyOpenSendCloseRoundsAllEnd)
{
    // Each round opens the output, sends one long message and waits for it, then closes, so the
    // sender thread is started and stopped 300 times.
    constexpr int ROUNDS = 300;
    const std::uint8_t identityRequest[] = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const HMIDIOUT out = OpenOut();
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(SendLong(out, identityRequest), MMSYSERR_NOERROR);
        ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
        // EXPECT failures inside SendLong do not stop the loop on their own, so this check ends
        // the test at the first round that had one.
        ASSERT_FALSE(HasFailure()); // the done wait and the unprepare of this round
    }
}

} // namespace
} // namespace simdll_test
