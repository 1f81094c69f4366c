#include "app/session/port_session.h"

#include "protocol/reply_handler.h"
#include "timing/time_source.h"
#include "res/resource.h"
#include "update/unit_check.h"
#include "update/update_worker.h"

#include <system_error>

namespace dravo {

void CPortSession::RunUpdateInRealTime(CPortSession& session)
{
    session.StoreOutcome(RunUpdateWithOutcome(session.Window(), SystemTimeSource(), {}, session.UpdateOptionsInUse()));
}

void CPortSession::RunCheckInRealTime(CPortSession& session)
{
    session.CheckSlot().StoreCheck(RunUnitCheck(session.Window(), SystemTimeSource()));
}

CPortSession::CPortSession(ISessionFront& front, WorkerBody body)
    : m_front(front)
    , m_window(*this, front)
    , m_body(body)
{
    m_in.SetLostNotify(&CPortSession::OnDeviceLost, this);
}

CPortSession::~CPortSession()
{
    // No tick and no arrival may reach the ports or the state from here on.
    // A tick only raises m_wake, so stopping the timer never waits on a send.
    m_timer.Stop();
    StopHandlerThread();
    if (WorkerRunning())
        CloseSession();
    JoinWorker();
    // The input port's callback reaches m_wake, which goes before the port does.
    m_in.Close();
    m_out.Close();
}

unsigned CPortSession::StartPolling()
{
    if (!StartHandlerThread())
        return 0;
    return m_timer.Start(POLL_PERIOD_MS, &PollTick, reinterpret_cast<DWORD_PTR>(this));
}

bool CPortSession::StartAnswersOnArrival()
{
    if (!StartHandlerThread())
        return false;
    m_in.SetArrivalNotify(&CPortSession::OnArrival, this);
    m_onArrival.store(true);
    return true;
}

bool CPortSession::StartHandlerThread()
{
    if (m_handlerThread.joinable())
        return true;
    m_handlerStop.store(false);
    try {
        m_handlerThread = std::thread(&CPortSession::HandlerThreadMain, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CPortSession::OnArrival(void* context)
{
    // On the input port's callback thread: a wake-up and nothing more.
    static_cast<CPortSession*>(context)->m_wake.Set();
}

void CPortSession::OnDeviceLost(void* context)
{
    // On the input port's callback thread: the handler thread hands on what came
    // before the loss first (an answer the unit sent just before it went, as
    // after the finish message, still reaches the worker), then marks it.
    auto* session = static_cast<CPortSession*>(context);
    session->m_lostPending.store(true);
    session->m_wake.Set();
}

void CPortSession::MarkLinkLost()
{
    // Set first, then raised: a worker woken by the signal must find the flag.
    // Between updates nobody waits, and the next Execute clears both.
    if (!m_state.m_linkLost.exchange(true))
        m_state.m_doneEvent.Set();
}

void CPortSession::HandlerThreadMain()
{
    constexpr std::uint32_t WAKE_CHECK_MS = 200;
    while (!m_handlerStop.load()) {
        if (m_wake.WaitFor(WAKE_CHECK_MS) && !m_handlerStop.load()) {
            RunHandler();
            if (m_lostPending.exchange(false))
                MarkLinkLost();
        }
    }
}

void CPortSession::StopHandlerThread()
{
    if (!m_handlerThread.joinable())
        return;
    m_handlerStop.store(true);
    m_wake.Set();
    m_handlerThread.join();
}

void CPortSession::RunHandler()
{
    OnPollTimer(m_pollTarget);
}

void CALLBACK CPortSession::PollTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    // Inside the multimedia timer: no header, no heap, no send, no wait. The
    // handler thread does the work, so a send that hangs never holds a tick
    // (and timeKillEvent, which waits for a running tick, never waits on it).
    if (auto* session = reinterpret_cast<CPortSession*>(user))
        session->m_wake.Set();
}

int CPortSession::PollTarget::SendSysEx(const std::uint8_t* message, std::uint32_t length)
{
    return m_session.Send(message, length);
}

std::span<const std::uint8_t> CPortSession::PollTarget::Front()
{
    const std::span<const std::uint8_t> message = m_session.m_in.Front();
    // Taken when first looked at, before its answer (if any) is sent.
    if (IMessageTap* tap = m_session.m_tap.load(); tap != nullptr && !message.empty() && !m_tapped)
        tap->OnReceived(message);
    m_tapped = !message.empty();
    return message;
}

int CPortSession::SendSysEx(const std::uint8_t* message, std::uint32_t length)
{
    return Send(message, length);
}

int CPortSession::Send(const std::uint8_t* message, std::uint32_t length)
{
    // A closed port takes nothing: what it refuses never reaches the record.
    if (message == nullptr || length == 0 || !m_out.IsOpen())
        return -1;
    // Told before the send: the answer can be taken before the send returns,
    // and a record must never show an answer ahead of its message.
    if (IMessageTap* tap = m_tap.load())
        tap->OnSent(std::span(message, length));
    // A header of its own on the heap: a device that runs over its time may
    // write to it later, and the caller reuses its buffer at once.
    if (m_out.SendCopy(std::span(message, length)) == 1)
        return 0;
    if (m_out.DeviceLost())
        MarkLinkLost();
    return -1;
}

ExecuteResult CPortSession::Execute(std::int32_t outputIndex, std::int32_t inputIndex)
{
    // A worker past its ReturnToIdle is still finishing: it counts as running,
    // so two workers never share the state.
    if (m_state.m_busy.load() || WorkerRunning()) {
        m_front.ShowError(IDS_IN_PROGRESS);
        return ExecuteResult::Busy;
    }
    // Cleared before the ports open: a device lost from then on is this update's.
    m_state.m_linkLost.store(false);
    m_lostPending.store(false);
    m_out.Close();
    if (m_out.Open(outputIndex) == 0) {
        m_front.ShowError(IDS_CANT_OPEN_MIDI_OUT);
        return ExecuteResult::OutputFailed;
    }
    m_in.Close();
    m_in.SetDeviceIndex(inputIndex);
    if (m_in.Start() == 0) {
        m_front.ShowError(IDS_CANT_OPEN_MIDI_IN);
        return ExecuteResult::InputFailed;
    }
    m_front.OnPortsOpened();
    m_state.m_busy.store(true);
    m_state.m_aborted.store(false);
    m_state.m_doneEvent.Reset();

    JoinWorker(); // a worker that has ended; joining it takes no time
    {
        std::lock_guard lock(m_workerMutex);
        m_workerRunning = true;
        m_outcome.reset();
    }
    if (!m_threadStart(m_worker, [this] { WorkerMain(); })) {
        {
            std::lock_guard lock(m_workerMutex);
            m_workerRunning = false;
        }
        m_window.ReturnToIdle();
        return ExecuteResult::WorkerFailed;
    }
    return ExecuteResult::Started;
}

bool CPortSession::StartStdThread(std::thread& thread, std::function<void()> run)
{
    try {
        thread = std::thread(std::move(run));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CPortSession::WorkerWindow::ReturnToIdle()
{
    m_front.ReturnToIdle();
    m_session.m_state.m_busy.store(false);
}

void CPortSession::WorkerMain()
{
    m_body(*this);
    std::lock_guard lock(m_workerMutex);
    m_workerRunning = false;
    // Notified under the lock: a waiter may destroy the session as soon as it sees the flag.
    m_workerEnded.notify_all();
}

void CPortSession::CloseSession()
{
    // The worker learns first, so it stops at its wait instead of sending on.
    m_state.m_aborted.store(true);
    m_state.m_replyStatus.store(REPLY_ABORTED);
    m_state.m_doneEvent.Set();
    m_out.Close();
    m_in.Close();
}

std::optional<UpdateOutcome> CPortSession::LastOutcome() const
{
    std::lock_guard lock(m_workerMutex);
    return m_outcome;
}

void CPortSession::StoreOutcome(const UpdateOutcome& outcome)
{
    std::lock_guard lock(m_workerMutex);
    m_outcome = outcome;
}

bool CPortSession::WorkerRunning() const
{
    std::lock_guard lock(m_workerMutex);
    return m_workerRunning;
}

bool CPortSession::WaitForWorker(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_workerMutex);
    return m_workerEnded.wait_for(lock, limit, [this] { return !m_workerRunning; });
}

void CPortSession::CloseAndWaitForWorker(const std::function<void()>& pump)
{
    using namespace std::chrono_literals;
    CloseSession();
    while (!WaitForWorker(10ms)) {
        if (pump)
            pump();
    }
}

void CPortSession::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace dravo
