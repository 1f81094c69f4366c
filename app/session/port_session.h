// What every front end of the updater shares: the two MIDI ports, the thread
// that runs the reply handler on the periodic timer's signal (and, when asked,
// on each arrival), the update state, the Execute sequence
// that starts the worker and the close sequence that ends it. The display
// operations stay with the front end (window, terminal, test).
#pragma once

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

class CPortSession : public IUpdateWindow {
public:
    // What runs on the worker's thread; by default the update in real time.
    using WorkerBody = void (*)(IUpdateWindow& window);
    static void RunUpdateInRealTime(IUpdateWindow& window);

    explicit CPortSession(WorkerBody body = &RunUpdateInRealTime);
    // Stops the timer, then waits for the worker. A front end must have ended
    // the worker (CloseAndWaitForWorker) before its own destructor finishes:
    // the worker calls its display operations.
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

    // What the next updates run with beyond the plan (--verify). Set before Execute.
    void SetUpdateOptions(const UpdateOptions& options) { m_updateOptions = options; }
    const UpdateOptions& UpdateOptionsInUse() const { return m_updateOptions; }

    // The Execute sequence. Error boxes go through ShowError on the calling thread.
    ExecuteResult Execute(std::int32_t outputIndex, std::int32_t inputIndex);

    // The close sequence: both ports closed, status 255, completion signal raised,
    // so a running worker ends at its next status check without a word.
    void CloseSession();
    bool WorkerRunning() const;
    // How the last update ended; none before the first has ended.
    std::optional<UpdateOutcome> LastOutcome() const;
    void StoreOutcome(const UpdateOutcome& outcome);
    // Waits up to `limit` for the worker to end; true when none runs.
    bool WaitForWorker(std::chrono::milliseconds limit);
    // CloseSession, then waits for the worker, calling `pump` between short waits
    // so that a worker inside a display operation carried out by the caller's
    // thread can finish it.
    void CloseAndWaitForWorker(const std::function<void()>& pump = {});

    // IUpdateWindow: the operations the session provides itself.
    int SendSysEx(const std::uint8_t* message, std::uint32_t length) final;
    UpdateState& State() final { return m_state; }
    std::span<const std::uint8_t> Front() final { return m_in.Front(); }
    void PopFront() final { m_in.PopFront(); }
    std::uint64_t FrontArrival() final { return m_in.FrontArrival(); }
    std::uint64_t ArrivalCount() final { return m_in.ArrivalCount(); }

    // ReturnToIdle of a front end enables its controls and then clears m_busy.

    // Every message sent and every message the reply handler takes goes to `tap`
    // (none: nullptr). The tap must outlive the session's ports and timer.
    void SetMessageTap(IMessageTap* tap) { m_tap.store(tap); }

protected:
    // Between the opened ports and the worker's start: a window disables its
    // port lists, Execute and Rescan Device here.
    virtual void OnPortsOpened() {}
    // Starts the worker's thread; false when the system has none to give.
    virtual bool LaunchWorkerThread();

private:
    // The reply handler's view of the session: the link alone. A member of its
    // own, so a tick never reaches the front end's part of the object, which is
    // destroyed first.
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

    CDxMIn m_in;
    CDxMOut m_out;
    CDxMTimer m_timer;
    UpdateState m_state;
    PollTarget m_pollTarget{*this};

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
};

} // namespace dravo
