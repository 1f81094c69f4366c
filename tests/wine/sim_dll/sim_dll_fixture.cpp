/*
 * CInRecorder opens input device 0 with itself as the callback instance, copies each callback's
 * message, parameters and, for buffers handed back, their bytes into a list under a mutex, and
 * signals an auto-reset event that WaitFor sleeps on. Its buffers and headers are held on the heap
 * so their addresses stay put while the DLL holds them. SimDllTest clears the environment and
 * checks the unit reset around every test, and SendLong runs the updater's prepare, send, wait for
 * done and unprepare sequence. UnitAnswers gets the replies expected by running a local simulated
 * unit.
 */
#include "sim_dll_fixture.h"

#include "protocol/messages.h"
#include "sim/sim_unit.h"

namespace simdll_test {

CInRecorder::CInRecorder()
    : m_arrived(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

CInRecorder::~CInRecorder()
{
    // m_handle is null if the port was never opened or CloseAll has already run.
    if (m_handle != nullptr)
        CloseAll();
    CloseHandle(m_arrived);
}

MMRESULT CInRecorder::Open(UINT device)
{
    return Api().midiInOpen(&m_handle, device, reinterpret_cast<DWORD_PTR>(&Callback),
                            reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
}

MIDIHDR& CInRecorder::AddBuffer(DWORD size)
{
    // Held through unique_ptr so that growing the vectors never moves a buffer or a header while
    // the DLL holds a pointer to it.
    m_buffers.push_back(std::make_unique<std::vector<char>>(size));
    m_headers.push_back(std::make_unique<MIDIHDR>());
    MIDIHDR& header = *m_headers.back();
    header.lpData = m_buffers.back()->data();
    header.dwBufferLength = size;
    EXPECT_EQ(Api().midiInPrepareHeader(m_handle, &header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(Api().midiInAddBuffer(m_handle, &header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    return header;
}

bool CInRecorder::WaitFor(UINT message, std::size_t count)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (Events(message).size() >= count)
            return true;
        // Unsigned subtraction still gives the elapsed time correctly across a wrap of the tick
        // count.
        const DWORD spent = GetTickCount() - start;
        if (spent >= WAIT_MS)
            return false;
        // The event also wakes for other messages, so the loop counts again and waits out only
        // what is left of WAIT_MS.
        WaitForSingleObject(m_arrived, WAIT_MS - spent);
    }
}

std::vector<InEvent> CInRecorder::Events(UINT message) const
{
    // The list is copied while locked, since the delivery thread may be adding to it at the same
    // time.
    const std::lock_guard lock(m_mutex);
    std::vector<InEvent> found;
    for (const InEvent& event : m_events) {
        if (event.message == message)
            found.push_back(event);
    }
    return found;
}

void CInRecorder::CloseAll()
{
    // Requeuing is switched off first, so the buffers that the reset hands back are not put back
    // into the queue.
    m_requeue.store(false);
    EXPECT_EQ(Api().midiInReset(m_handle), MMSYSERR_NOERROR);
    for (const auto& header : m_headers)
        EXPECT_EQ(Api().midiInUnprepareHeader(m_handle, header.get(), sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(Api().midiInClose(m_handle), MMSYSERR_NOERROR);
    m_handle = nullptr;
}

void CALLBACK CInRecorder::Callback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                    DWORD_PTR param2)
{
    reinterpret_cast<CInRecorder*>(instance)->OnEvent(handle, message, param1, param2);
}

void CInRecorder::OnEvent(HMIDIIN handle, UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    InEvent event{message, param1, param2, {}};
    auto* header = reinterpret_cast<MIDIHDR*>(param1);
    const bool handedBack = message == MIM_LONGDATA || message == MIM_LONGERROR;
    if (handedBack && header != nullptr) {
        // The copy never goes past the buffer's length, even if dwBytesRecorded says more.
        const DWORD count = std::min(header->dwBytesRecorded, header->dwBufferLength);
        event.bytes.assign(header->lpData, header->lpData + count);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // The updater's pattern: the buffer goes back to the device from inside the callback.
    if (handedBack && header != nullptr && header->dwBytesRecorded > 0 && m_requeue.load()) {
        Api().midiInPrepareHeader(handle, header, sizeof(MIDIHDR));
        Api().midiInAddBuffer(handle, header, sizeof(MIDIHDR));
    }
    SetEvent(m_arrived);
}

void SimDllTest::SetUp()
{
    // A null value removes each variable, so no test's options or files carry over into the next.
    SetVariable("LUMORA_SIM_OPTIONS", nullptr);
    SetVariable("LUMORA_SIM_DUMP", nullptr);
    SetVariable("LUMORA_SIM_RECORD", nullptr);
    ASSERT_EQ(mm.LumoraSimResetUnit(), MMSYSERR_NOERROR) << "a port of an earlier test is still open";
}

void SimDllTest::TearDown()
{
    // Every test closes what it opened; the next one needs the devices.
    EXPECT_EQ(mm.LumoraSimResetUnit(), MMSYSERR_NOERROR) << "this test left a port open";
}

MMRESULT SimDllTest::SendLong(HMIDIOUT out, std::span<const std::uint8_t> message)
{
    std::vector<char> data(message.begin(), message.end());
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    // A failed prepare returns at once, with nothing to unprepare.
    const MMRESULT prepared = mm.midiOutPrepareHeader(out, &header, sizeof(header));
    if (prepared != MMSYSERR_NOERROR)
        return prepared;
    const MMRESULT sent = mm.midiOutLongMsg(out, &header, sizeof(header));
    if (sent == MMSYSERR_NOERROR) {
        // As the updater does: the header is ours again once MHDR_DONE is set.
        EXPECT_TRUE(WaitForDone(header)) << "not done within the wait";
        EXPECT_EQ(header.dwFlags & MHDR_INQUEUE, 0u);
    }
    // The header is unprepared even when the send failed, because the prepare succeeded.
    EXPECT_EQ(mm.midiOutUnprepareHeader(out, &header, sizeof(header)), MMSYSERR_NOERROR);
    return sent;
}

HMIDIOUT SimDllTest::OpenOut()
{
    HMIDIOUT out = nullptr;
    EXPECT_EQ(mm.midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return out;
}

std::vector<std::vector<std::uint8_t>> UnitAnswers(const std::vector<std::vector<std::uint8_t>>& messages,
                                                   std::uint8_t model)
{
    dravo::sim::UnitConfig config;
    config.model = model;
    dravo::sim::CSimUnit unit(config);
    std::vector<std::vector<std::uint8_t>> answers;
    for (const auto& message : messages) {
        // All messages go to the same unit in order, and at time 0 PopDue drains every answer that
        // is already due.
        unit.ReceiveBytes(message, 0);
        std::vector<std::uint8_t> answer;
        while (unit.PopDue(0, answer))
            answers.push_back(answer);
    }
    return answers;
}

bool WaitForDone(const MIDIHDR& header)
{
    const DWORD start = GetTickCount();
    // The DLL's thread writes dwFlags, so it is read through atomic_ref rather than with a plain
    // load.
    while ((std::atomic_ref<const DWORD>(header.dwFlags).load() & MHDR_DONE) == 0) {
        if (GetTickCount() - start >= WAIT_MS)
            return false;
        Sleep(1);
    }
    return true;
}

std::vector<std::uint8_t> IdentityRequest()
{
    std::vector<std::uint8_t> message(dravo::IDENTITY_REQUEST_LENGTH);
    // BuildIdentityRequest returns the length it used, and the vector is cut down to that length.
    message.resize(dravo::BuildIdentityRequest(message));
    return message;
}

} // namespace simdll_test
