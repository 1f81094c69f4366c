// What every front end of the updater shares: the two MIDI ports, the thread
// that runs the reply handler on the periodic timer's signal (and, when asked,
// on each arrival), the update state, the Execute sequence
// that starts the worker and the close sequence that ends it. The display
// operations stay with the front end (window, terminal, test).
#pragma once

#include "app/session/check_slot.h"
#include "app/session/message_tap.h"
#include "midi/dx_min.h"
#include "midi/dx_mout.h"
#include "midi/dx_mtimer.h"
#include "timing/auto_reset_event.h"
#include "protocol/update_state.h"
#include "update/update_view.h"
#include "update/update_context.h"
#include "update/update_outcome.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace dravo {

inline constexpr unsigned POLL_PERIOD_MS = 50;

enum class ExecuteResult {
    Started,
    Busy,         // "In Progress." was shown
    OutputFailed, // "Can't open MIDI Out device." was shown
    InputFailed,  // "Can't open MIDI In device." was shown; the output port stays open
    WorkerFailed, // no thread for the worker: back to idle
};

// What a front end shows an update in, as its port session sees it: the view,
// and the moment the ports have opened.
class ISessionFront : public IUpdateView {
public:
    // Between the opened ports and the worker's start: a window disables its
    // port lists, Execute and Rescan Device here.
    virtual void OnPortsOpened() {}
};

class CPortSession final : public IUnitLink {
public:
    // What runs on the worker's thread; by default the update in real time.
    // The body runs against Window() and keeps what it found in the session.
    using WorkerBody = void (*)(CPortSession& session);
    static void RunUpdateInRealTime(CPortSession& session);
    // The unit check in real time instead, its report kept in CheckSlot().
    static void RunCheckInRealTime(CPortSession& session);
    // How the worker's thread is made; false when the system has none to give.
    using ThreadStart = std::function<bool(std::thread& thread, std::function<void()> run)>;

    // A front end owns its session and declares it after everything its view
    // operations use, so the session, and with it the worker, ends first.
    explicit CPortSession(ISessionFront& front, WorkerBody body = &RunUpdateInRealTime);
    // Stops the timer, then ends the worker (as the close does) and waits for it.
    ~CPortSession() override;
    CPortSession(const CPortSession&) = delete;
    CPortSession& operator=(const CPortSession&) = delete;

    // Starts the periodic timer whose every tick has the session's handler
    // thread run the reply handler; the timer id, 0 when the platform refused
    // (or gave no thread). The tick itself only signals: an answer is never
    // sent from inside the timer callback.
    unsigned StartPolling();
    // Answers are also taken as soon as the input port has queued them, by the
    // same thread, instead of at the next tick alone. Call before StartPolling.
    bool StartAnswersOnArrival();
    // Whether StartAnswersOnArrival has been called (and worked).
    bool TakesAnswersOnArrival() const { return m_onArrival.load(); }

    // What the worker runs against: this session's link with the front end's view.
    IUpdateWindow& Window() { return m_window; }

    // What the next updates run with beyond the plan (--verify). Set before Execute.
    void SetUpdateOptions(const UpdateOptions& options) { m_updateOptions = options; }
    const UpdateOptions& UpdateOptionsInUse() const { return m_updateOptions; }

    // The Execute sequence. Error boxes go through the front end's ShowError on the calling thread.
    ExecuteResult Execute(std::int32_t outputIndex, std::int32_t inputIndex);

    // The close sequence: both ports closed, status 255, completion signal raised,
    // so a running worker ends at its next status check without a word.
    void CloseSession();
    bool WorkerRunning() const;
    // How the last update ended; none before the first has ended.
    std::optional<UpdateOutcome> LastOutcome() const;
    void StoreOutcome(const UpdateOutcome& outcome);
    // What the unit check found (RunCheckInRealTime); none before a check has ended.
    CCheckSlot& CheckSlot() { return m_check; }
    const CCheckSlot& CheckSlot() const { return m_check; }
    // Waits up to `limit` for the worker to end; true when none runs.
    bool WaitForWorker(std::chrono::milliseconds limit);
    // CloseSession, then waits for the worker, calling `pump` between short waits
    // so that a worker inside a display operation carried out by the caller's
    // thread can finish it.
    void CloseAndWaitForWorker(const std::function<void()>& pump = {});

    // IUnitLink: the link the worker sends and reads through.
    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override;
    UpdateState& State() override { return m_state; }
    std::span<const std::uint8_t> Front() override { return m_in.Front(); }
    void PopFront() override { m_in.PopFront(); }
    std::uint64_t FrontArrival() override { return m_in.FrontArrival(); }
    std::uint64_t ArrivalCount() override { return m_in.ArrivalCount(); }

    // Every message sent and every message the reply handler takes goes to `tap`
    // (none: nullptr). The tap must outlive the session's ports and timer.
    void SetMessageTap(IMessageTap* tap) { m_tap.store(tap); }

    // How the next worker's thread is made (a test refuses one). Set before Execute.
    void SetThreadStart(ThreadStart start) { m_threadStart = std::move(start); }

private:
    // The worker's window: the session's link, the front end's view. The view's
    // ReturnToIdle enables its controls; m_busy is cleared after it.
    class WorkerWindow final : public IUpdateWindow {
    public:
        WorkerWindow(CPortSession& session, ISessionFront& front)
            : m_session(session)
            , m_front(front)
        {
        }
        int SendSysEx(const std::uint8_t* message, std::uint32_t length) override
        {
            return m_session.SendSysEx(message, length);
        }
        UpdateState& State() override { return m_session.m_state; }
        std::span<const std::uint8_t> Front() override { return m_session.Front(); }
        void PopFront() override { m_session.PopFront(); }
        std::uint64_t FrontArrival() override { return m_session.FrontArrival(); }
        std::uint64_t ArrivalCount() override { return m_session.ArrivalCount(); }

        void ShowStep(const char* text) override { m_front.ShowStep(text); }
        void ShowStatus(const char* text) override { m_front.ShowStatus(text); }
        void SetProgressRange(std::int32_t low, std::int32_t high) override { m_front.SetProgressRange(low, high); }
        void SetProgress(std::int32_t position) override { m_front.SetProgress(position); }
        void ShowError(int textId) override { m_front.ShowError(textId); }
        void ReturnToIdle() override;
        void EnableExecute(bool on) override { m_front.EnableExecute(on); }
        void OnUpdateFailing(const UpdateOutcome& outcome) override { m_front.OnUpdateFailing(outcome); }
        void OnUpdateEnded(const UpdateOutcome& outcome) override { m_front.OnUpdateEnded(outcome); }

    private:
        CPortSession& m_session;
        ISessionFront& m_front;
    };

    // The reply handler's view of the session: the link alone, so a tick never
    // reaches the front end.
    class PollTarget final : public IUnitLink {
    public:
        explicit PollTarget(CPortSession& session)
            : m_session(session)
        {
        }
        int SendSysEx(const std::uint8_t* message, std::uint32_t length) override;
        UpdateState& State() override { return m_session.m_state; }
        std::span<const std::uint8_t> Front() override;
        void PopFront() override
        {
            m_tapped = false;
            m_session.m_in.PopFront();
        }
        std::uint64_t FrontArrival() override { return m_session.m_in.FrontArrival(); }
        std::uint64_t ArrivalCount() override { return m_session.m_in.ArrivalCount(); }

    private:
        CPortSession& m_session;
        bool m_tapped = false; // the front message went to the tap (handler thread only)
    };

    static void CALLBACK PollTick(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);
    // Runs the reply handler; only the handler thread calls it, one run at a time.
    void RunHandler();
    static void OnArrival(void* context);
    // A port's device went away: the worker's waits end at once with IDS_DEVICE_LOST.
    static void OnDeviceLost(void* context);
    void MarkLinkLost();
    std::atomic<bool> m_lostPending{false}; // a device went away; the handler thread marks it
    bool StartHandlerThread();
    void HandlerThreadMain();
    void StopHandlerThread();
    int Send(const std::uint8_t* message, std::uint32_t length);
    void WorkerMain();
    void JoinWorker();
    static bool StartStdThread(std::thread& thread, std::function<void()> run);

    CDxMIn m_in;
    CDxMOut m_out;
    CDxMTimer m_timer;
    UpdateState m_state;
    PollTarget m_pollTarget{*this};
    ISessionFront& m_front;
    WorkerWindow m_window;

    // Raised by a tick or an arrival; the handler thread runs the reply handler on it.
    CAutoResetEvent m_wake;
    std::atomic<bool> m_handlerStop{false};
    std::atomic<bool> m_onArrival{false};
    std::thread m_handlerThread;
    std::atomic<IMessageTap*> m_tap{nullptr};

    WorkerBody m_body;
    UpdateOptions m_updateOptions;
    std::thread m_worker;
    mutable std::mutex m_workerMutex;
    std::condition_variable m_workerEnded;
    bool m_workerRunning = false;
    std::optional<UpdateOutcome> m_outcome;
    CCheckSlot m_check;
    ThreadStart m_threadStart = &StartStdThread;
};

} // namespace dravo
