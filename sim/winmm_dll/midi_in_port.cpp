/*
 * Delivers the simulated unit's answers to an input port's owner. A delivery thread, holding the
 * session lock, pops due answers from the unit and feeds them through the MIDI parser into a
 * CSink. The sink fills the front queued buffer, while short messages and handed-back buffers are
 * collected as events in m_events. Dispatch then sends those events through the port's callback.
 * Start, Stop, Reset and Close change the started and closing flags and wake the thread through
 * the session's condition variable.
 */
#include "sim/winmm_dll/midi_in_port.h"

#include "platform/winmm/parser/midi_bytes.h"
#include "sim/winmm_dll/sim_session.h"

#include <algorithm>
#include <chrono>

namespace dravo::simdll {

class CInPort::CSink final : public winmm::IMidiParserSink {
public:
    // Every event from one Feed carries the same time stamp: the time the answer was popped,
    // counted from Start.
    CSink(CInPort& port, DWORD_PTR time) : m_port(port), m_time(time) {}

    void ShortMessage(std::uint32_t packed) override { m_port.m_events.push_back({MIM_DATA, packed, m_time}); }
    std::span<std::uint8_t> LongSpace() override
    {
        // With no buffer queued the span is empty.
        if (m_port.m_queue.empty())
            return {};
        Buffer& front = m_port.m_queue.front();
        // Gives the unfilled rest of the front buffer. For example, length 256 with 100 recorded
        // gives 156 bytes at data + 100.
        return {front.data + front.recorded, front.length - front.recorded};
    }
    void LongFilled(std::size_t count) override
    {
        Buffer& front = m_port.m_queue.front();
        // Clamped so that recorded never passes length, whatever count the parser reports.
        front.recorded += static_cast<DWORD>(std::min<std::size_t>(count, front.length - front.recorded));
    }
    void LongDone(winmm::LongEnd end) override
    {
        if (m_port.m_queue.empty())
            return;
        // Copied out before pop_front, which would otherwise leave the reference dangling.
        const Buffer front = m_port.m_queue.front();
        m_port.m_queue.pop_front();
        // A cut-off message comes back as MIM_LONGERROR with what it holds; any other end comes
        // back as MIM_LONGDATA.
        m_port.HandBack(front, end == winmm::LongEnd::Cut ? MIM_LONGERROR : MIM_LONGDATA, m_time);
    }

private:
    CInPort& m_port;
    DWORD_PTR m_time;
};

CInPort::CInPort(HMIDIIN handle, CPortCallback callback)
    : m_handle(handle)
    , m_callback(callback)
{
}

void CInPort::StartThread(const std::shared_ptr<CInPort>& self)
{
    // The thread takes the session lock at once and keeps it except inside Run's waits and
    // callbacks.
    self->m_thread = std::thread([self] {
        std::unique_lock lock(CSimSession::Get().Mutex());
        self->Run(lock);
    });
}

MMRESULT CInPort::AddBuffer(MIDIHDR& header)
{
    // No new buffers are taken once Close has begun.
    if (m_closing)
        return MMSYSERR_INVALHANDLE;
    if (IsQueued(header))
        return MIDIERR_STILLPLAYING;
    header.dwBytesRecorded = 0;
    // The data pointer and length are read now, so Run fills the buffer as it was when queued.
    m_queue.push_back({&header, reinterpret_cast<std::uint8_t*>(header.lpData), header.dwBufferLength, 0});
    ChangeHeaderFlags(header, MHDR_DONE, MHDR_INQUEUE);
    // Wakes Run, which may be holding a SysEx back until a buffer is queued.
    CSimSession::Get().Changed().notify_all();
    return MMSYSERR_NOERROR;
}

bool CInPort::IsQueued(const MIDIHDR& header) const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [&header](const Buffer& b) { return b.header == &header; });
}

void CInPort::Start(std::uint64_t nowMs)
{
    // A second Start keeps the first start time, so time stamps keep counting from it.
    if (m_started)
        return;
    // What fell due before the start was sent to nobody: it is lost, as on a
    // cable, decided here and not by when the delivery thread got to run.
    if (sim::CSimUnit* unit = CSimSession::Get().Unit(); unit != nullptr) {
        // Each answer already due is popped and thrown away.
        std::vector<std::uint8_t> lost;
        while (unit->PopDue(nowMs, lost)) {
        }
    }
    m_started = true;
    m_startMs = nowMs;
    CSimSession::Get().Changed().notify_all();
}

void CInPort::Stop(std::unique_lock<std::mutex>& lock)
{
    const DWORD_PTR time = TimeStamp(CSimSession::Get().NowMs());
    m_started = false;
    // Empty buffers stay queued; one holding part of a message comes back with what it has.
    if (!m_queue.empty() && m_queue.front().recorded > 0) {
        const Buffer front = m_queue.front();
        m_queue.pop_front();
        HandBack(front, MIM_LONGDATA, time);
    }
    // Drops the parser state and the rest of a popped answer, so a restart never resumes in the
    // middle of a message.
    Forget();
    // The MIM_LONGDATA callback runs before midiInStop returns.
    Dispatch(lock);
}

void CInPort::Reset(std::unique_lock<std::mutex>& lock)
{
    const DWORD_PTR time = TimeStamp(CSimSession::Get().NowMs());
    m_started = false;
    std::deque<Buffer> queued;
    // Swapped out so that m_queue is already empty when the callbacks run; a buffer queued from
    // one of them stays queued.
    queued.swap(m_queue);
    for (const Buffer& buffer : queued)
        HandBack(buffer, MIM_LONGDATA, time);
    Forget();
    Dispatch(lock);
}

MMRESULT CInPort::Close(std::unique_lock<std::mutex>& lock)
{
    // Refused, changing nothing, while any buffer is queued.
    if (!m_queue.empty())
        return MIDIERR_STILLPLAYING;
    // m_closing ends Run's loop, and notify_all wakes the thread from any wait it is in.
    m_closing = true;
    m_started = false;
    Forget();
    CSimSession::Get().Changed().notify_all();
    // A thread cannot join itself, so a close made from one of its callbacks detaches the thread
    // instead.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach(); // closed from one of its callbacks: it ends when that returns
    } else if (m_thread.joinable()) {
        // The lock is released for the join because Run needs it to see m_closing and return.
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_callback.WaitIdle(lock, CSimSession::Get().Changed());
    return MMSYSERR_NOERROR;
}

void CInPort::Run(std::unique_lock<std::mutex>& lock)
{
    CSimSession& session = CSimSession::Get();
    while (!m_closing) {
        // The unit may not exist yet; the thread then waits for the session to signal a change.
        sim::CSimUnit* unit = session.Unit();
        if (unit == nullptr) {
            session.Changed().wait(lock);
            continue;
        }
        const std::uint64_t now = session.NowMs();
        if (!m_started) {
            // Nobody listens: what the unit sends now is lost, as on a cable.
            std::vector<std::uint8_t> lost;
            while (unit->PopDue(now, lost)) {
            }
            WaitForUnit(lock);
            continue;
        }
        // A new answer is popped only once the last one has been fully fed; m_pendingAt marks how
        // far the parser got.
        if (m_pendingAt >= m_pending.size()) {
            m_pending.clear();
            m_pendingAt = 0;
            if (!unit->PopDue(now, m_pending)) {
                WaitForUnit(lock);
                continue;
            }
            if (m_pending.empty())
                continue; // nothing to deliver, and nothing to look at below
        }
        // A SysEx waits for a buffer rather than being lost while the port runs.
        if (m_queue.empty() && (m_parser.InSysEx() || m_pending[m_pendingAt] == winmm::SYSEX_START)) {
            // AddBuffer's notify_all ends this wait, as does a close.
            session.Changed().wait(lock);
            continue;
        }
        CSink sink(*this, TimeStamp(now));
        // Feed may take only part of the answer; m_pendingAt moves by what it took, and the rest
        // waits for the next turn of the loop.
        m_pendingAt += m_parser.Feed(std::span(m_pending).subspan(m_pendingAt), sink);
        // Events gathered by the sink are sent out after every feed.
        Dispatch(lock);
    }
}

void CInPort::WaitForUnit(std::unique_lock<std::mutex>& lock)
{
    CSimSession& session = CSimSession::Get();
    const sim::CSimUnit* unit = session.Unit();
    const std::optional<std::uint64_t> due = unit != nullptr ? unit->NextDue() : std::nullopt;
    if (!due) {
        session.Changed().wait(lock);
        return;
    }
    // Bounded, so that a far-off time cannot overflow the clock's arithmetic.
    constexpr std::uint64_t LONGEST_WAIT_MS = 60'000;
    const std::uint64_t now = session.NowMs();
    // Already due, so return at once and let Run pop it.
    if (*due <= now)
        return;
    const auto wait = std::chrono::milliseconds(std::min(*due - now, LONGEST_WAIT_MS));
    // The wait also ends early on any notify, such as a new buffer, a start or a close.
    session.Changed().wait_for(lock, wait);
}

void CInPort::Forget()
{
    m_parser.Reset();
    m_pending.clear();
    m_pendingAt = 0;
}

void CInPort::HandBack(Buffer buffer, UINT message, DWORD_PTR time)
{
    // dwBytesRecorded is written only at hand-back. For example, 100 bytes recorded in a 256-byte
    // buffer reports 100.
    buffer.header->dwBytesRecorded = buffer.recorded;
    ChangeHeaderFlags(*buffer.header, MHDR_INQUEUE, MHDR_DONE);
    // param1 carries the header's address, as WinMM passes it with MIM_LONGDATA.
    m_events.push_back({message, reinterpret_cast<DWORD_PTR>(buffer.header), time});
}

void CInPort::Dispatch(std::unique_lock<std::mutex>& lock)
{
    // Taken out first: a callback may queue a buffer, which may hand back more.
    std::vector<Event> events;
    events.swap(m_events);
    // Callbacks run without the lock, so other calls can change the port between two events.
    for (const Event& event : events)
        m_callback.Call(lock, m_handle, event.message, event.param1, event.time);
}

DWORD_PTR CInPort::TimeStamp(std::uint64_t nowMs) const
{
    // Milliseconds since Start, never below zero and cut to 32 bits. With a start at 1000, a time
    // of 5000 gives 4000 and a time of 500 gives 0.
    return static_cast<DWORD_PTR>(static_cast<DWORD>(nowMs - std::min(nowMs, m_startMs)));
}

} // namespace dravo::simdll
