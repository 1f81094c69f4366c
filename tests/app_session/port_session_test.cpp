// The shared port session through our WinMM layer on in-memory devices: the
// Execute sequence and its refusals, the worker's start and end, the close
// sequence, and the timer running the reply handler. Real threads: every wait
// is bounded.
#include "platform/winmm/calls/backend_select.h"
#include "tests/support/winmm_fake/fake_backend.h"
#include "res/resource.h"
#include "tests/app_session/recording_session.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr auto WAIT_LIMIT_MS = static_cast<std::uint32_t>(WAIT_LIMIT.count());

// Worker bodies. A worker waiting for a reply is woken by the close sequence.
void WaitForClose(CPortSession& session)
{
    IUpdateWindow& window = session.Window();
    window.State().m_doneEvent.WaitFor(WAIT_LIMIT_MS);
}

std::atomic<int> g_busyAtStart{-1};
std::atomic<int> g_signalledAtStart{-1};

void RecordStartThenWait(CPortSession& session)
{
    IUpdateWindow& window = session.Window();
    g_busyAtStart = window.State().m_busy.load() ? 1 : 0;
    g_signalledAtStart = window.State().m_doneEvent.TryWait() ? 1 : 0;
    WaitForClose(session);
}

// Back to idle at once, but the thread goes on until the window closes.
void IdleThenLinger(CPortSession& session)
{
    IUpdateWindow& window = session.Window();
    window.ReturnToIdle();
    WaitForClose(session);
}

void ShowAfterClose(CPortSession& session)
{
    IUpdateWindow& window = session.Window();
    WaitForClose(session);
    window.ShowStatus("after close");
}

// Set by the worker once its view operations after the close have returned.
std::atomic<int> g_statusesAfterClose{-1};

void ShowAfterCloseAndCount(CPortSession& session)
{
    ShowAfterClose(session);
    session.Window().ShowStatus("still there");
    g_statusesAfterClose = 2;
}

const Bytes IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
// The Identity Reply of a unit of a family the updater does not accept.
const Bytes FOREIGN_IDENTITY_REPLY{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x63, 0x00,
                                   0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};

class PortSession : public testing::Test {
protected:
    void SetUp() override { winmm::UseBackends({&m_fake}); }
    void TearDown() override
    {
        m_session.reset();
        winmm::ResetBackends();
    }

    CRecordingSession& Make(CPortSession::WorkerBody body = &WaitForClose)
    {
        m_session = std::make_unique<CRecordingSession>(body);
        return *m_session;
    }
    void AddUnit()
    {
        m_fake.AddOutput("Unit Out");
        m_fake.AddInput("Unit In");
    }
    bool WaitForWorkerEnd(CPortSession& session) { return session.WaitForWorker(WAIT_LIMIT); }
    // A whole update on the timer's tick, started; false unless Execute started it.
    bool StartUpdateOnTick(CRecordingSession*& session)
    {
        session = &Make(&CPortSession::RunUpdateInRealTime);
        return session->Ports().StartPolling() != 0 && session->Ports().Execute(0, 0) == ExecuteResult::Started;
    }

    winmm::FakeBackend m_fake;
    std::unique_ptr<CRecordingSession> m_session;
};

TEST_F(PortSession, NoOutputDeviceShowsCantOpenOutAndStaysIdle)
{
    CRecordingSession& session = Make();
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::OutputFailed);
    const ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.errors, std::vector<int>{IDS_CANT_OPEN_MIDI_OUT});
    EXPECT_TRUE(shown.portsOpened.empty());
    EXPECT_FALSE(session.Ports().State().m_busy.load());
    EXPECT_FALSE(session.Ports().WorkerRunning());
}

TEST_F(PortSession, InputThatDoesNotStartLeavesTheOutputOpen)
{
    m_fake.AddOutput("Unit Out");
    CRecordingSession& session = Make();
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::InputFailed);
    const ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.errors, std::vector<int>{IDS_CANT_OPEN_MIDI_IN});
    EXPECT_TRUE(shown.portsOpened.empty());
    EXPECT_FALSE(session.Ports().State().m_busy.load());
    EXPECT_FALSE(session.Ports().WorkerRunning());

    // The output port is still open: a message goes out through it.
    EXPECT_EQ(session.Ports().SendSysEx(IDENTITY_REQUEST.data(), static_cast<std::uint32_t>(IDENTITY_REQUEST.size())),
              0);
    EXPECT_EQ(m_fake.Written("Unit Out"), std::vector<Bytes>{IDENTITY_REQUEST});

    // Once the input is there, Execute again gets the worker going.
    m_fake.AddInput("Unit In");
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    session.Ports().CloseAndWaitForWorker();
    EXPECT_EQ(session.Shown().errors, std::vector<int>{IDS_CANT_OPEN_MIDI_IN});
}

TEST_F(PortSession, SendWithoutAnOpenPortFails)
{
    AddUnit();
    CRecordingSession& session = Make();
    EXPECT_EQ(session.Ports().SendSysEx(IDENTITY_REQUEST.data(), static_cast<std::uint32_t>(IDENTITY_REQUEST.size())),
              -1);
    EXPECT_TRUE(m_fake.Written("Unit Out").empty());
}

TEST_F(PortSession, ExecuteOpensPortsThenMarksBusyClearsTheSignalAndStartsTheWorker)
{
    AddUnit();
    g_busyAtStart = -1;
    g_signalledAtStart = -1;
    CRecordingSession& session = Make(&RecordStartThenWait);
    session.Ports().State().m_doneEvent.Set(); // left over from an earlier reply

    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    ASSERT_TRUE(WaitUntil([] { return g_signalledAtStart.load() != -1; }));
    // The hook ran before the session turned busy and before the worker existed.
    EXPECT_EQ(session.Shown().portsOpened, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(g_busyAtStart.load(), 1);
    EXPECT_EQ(g_signalledAtStart.load(), 0);
    EXPECT_TRUE(session.Ports().WorkerRunning());
    EXPECT_TRUE(session.Shown().errors.empty());

    session.Ports().CloseAndWaitForWorker();
    EXPECT_FALSE(session.Ports().WorkerRunning());
}

TEST_F(PortSession, ExecuteWhileBusyShowsInProgressAndChangesNothing)
{
    AddUnit();
    CRecordingSession& session = Make();
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Busy);
    const ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.errors, std::vector<int>{IDS_IN_PROGRESS});
    EXPECT_EQ(shown.portsOpened.size(), 1u);
    EXPECT_TRUE(session.Ports().State().m_busy.load());
    EXPECT_TRUE(session.Ports().WorkerRunning());
    session.Ports().CloseAndWaitForWorker();
}

TEST_F(PortSession, WorkerStillFinishingAfterReturnToIdleCountsAsInProgress)
{
    AddUnit();
    CRecordingSession& session = Make(&IdleThenLinger);
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    ASSERT_TRUE(WaitUntil([&] { return !session.Ports().State().m_busy.load(); }));

    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Busy);
    EXPECT_EQ(session.Shown().errors, std::vector<int>{IDS_IN_PROGRESS});

    session.Ports().CloseAndWaitForWorker();
    // Once the thread has ended, the next Execute starts a new worker.
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    session.Ports().CloseAndWaitForWorker();
    EXPECT_EQ(session.Shown().portsOpened.size(), 2u);
}

TEST_F(PortSession, WorkerThreadThatCannotStartLeavesTheSessionIdle)
{
    AddUnit();
    CRecordingSession session(&WaitForClose);
    session.Ports().SetThreadStart([](std::thread&, std::function<void()>) { return false; });
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::WorkerFailed);
    ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_FALSE(session.Ports().State().m_busy.load());
    EXPECT_FALSE(session.Ports().WorkerRunning());

    session.Ports().SetThreadStart([](std::thread& thread, std::function<void()> run) {
        thread = std::thread(std::move(run));
        return true;
    });
    EXPECT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    session.Ports().CloseAndWaitForWorker();
}

TEST_F(PortSession, CloseEndsAWaitingUpdateWithoutAWordAndClosesThePorts)
{
    AddUnit();
    CRecordingSession& session = Make(&CPortSession::RunUpdateInRealTime);
    ASSERT_EQ(session.Ports().StartPolling() != 0, true);
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    // The worker sent its Identity Request and waits up to 30 s for the answer.
    ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));
    EXPECT_EQ(m_fake.Written("Unit Out").front(), IDENTITY_REQUEST);

    session.Ports().CloseSession();
    ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
    const ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.steps, std::vector<std::string>{"0/9"});
    EXPECT_TRUE(shown.errors.empty());
    EXPECT_EQ(shown.idleCount, 0);
    EXPECT_EQ(session.Ports().State().m_replyStatus.load(), REPLY_ABORTED);
    EXPECT_EQ(session.Ports().SendSysEx(IDENTITY_REQUEST.data(), static_cast<std::uint32_t>(IDENTITY_REQUEST.size())),
              -1);
    EXPECT_EQ(m_fake.Written("Unit Out").size(), 1u);
}

TEST_F(PortSession, TimerCarriesTheUnitsAnswersToTheWorkerAndAnswersTheUnit)
{
    AddUnit();
    CRecordingSession* started = nullptr;
    ASSERT_TRUE(StartUpdateOnTick(started));
    CRecordingSession& session = *started;
    ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));

    ASSERT_TRUE(m_fake.Inject("Unit In", FOREIGN_IDENTITY_REPLY));
    ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
    ShownRecord shown = session.Shown();
    EXPECT_EQ(shown.errors, std::vector<int>{IDS_ILLEGAL_DEVICE});
    EXPECT_EQ(shown.idleCount, 1);
    EXPECT_FALSE(session.Ports().State().m_busy.load());
    EXPECT_EQ(session.Ports().State().m_model.load(), 0x63);

    // The ports stay open after the update; the handler still answers the unit,
    // as a device that has accepted no unit yet.
    ASSERT_TRUE(m_fake.Inject("Unit In", IDENTITY_REQUEST));
    ASSERT_TRUE(WaitUntil([&] { return m_fake.Written("Unit Out").size() >= 2; }));
    const Bytes identityReply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7};
    EXPECT_EQ(m_fake.Written("Unit Out")[1], identityReply);
}

// A unit that goes away mid-update ends the update at once with its own box, whichever
// port notices first: the input, which gives its buffer back, or the output, whose
// send in progress fails. The worker would otherwise wait 30 s for the answer.
TEST_F(PortSession, DeviceGoneMidUpdateEndsTheUpdateAtOnceWithDeviceLost)
{
    struct Case {
        const char* removed;
        bool midSend; // the output is in the middle of writing the Identity Request
    };
    for (const Case c : {Case{"Unit In", false}, Case{"Unit Out", true}}) {
        SCOPED_TRACE(c.removed);
        AddUnit();
        m_fake.HoldWrites("Unit Out", c.midSend);
        CRecordingSession* started = nullptr;
        ASSERT_TRUE(StartUpdateOnTick(started));
        CRecordingSession& session = *started;
        if (c.midSend)
            ASSERT_TRUE(m_fake.WaitForWritesStarted("Unit Out", 1, WAIT_LIMIT));
        else
            ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));

        const auto removedAt = std::chrono::steady_clock::now();
        m_fake.Remove(c.removed);
        ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
        EXPECT_LT(std::chrono::steady_clock::now() - removedAt, 1s);
        EXPECT_TRUE(session.Ports().State().m_linkLost.load());
        const ShownRecord shown = session.Shown();
        EXPECT_EQ(shown.errors, std::vector<int>{IDS_DEVICE_LOST});
        EXPECT_EQ(shown.idleCount, 1);
        ASSERT_TRUE(session.Ports().LastOutcome().has_value());
        EXPECT_TRUE(session.Ports().LastOutcome()->linkLost);
        m_session.reset();
        m_fake.RemoveAll();
    }
}

// The unit answers and goes away before the next tick takes the answer: the answer
// still counts, so the update ends as that answer says, not as a lost unit.
TEST_F(PortSession, AnAnswerThatCameBeforeTheUnitWentAwayStillCounts)
{
    AddUnit();
    CRecordingSession* started = nullptr;
    ASSERT_TRUE(StartUpdateOnTick(started));
    CRecordingSession& session = *started;
    ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));

    ASSERT_TRUE(m_fake.Inject("Unit In", FOREIGN_IDENTITY_REPLY));
    m_fake.Remove("Unit In");
    ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
    EXPECT_EQ(session.Shown().errors, std::vector<int>{IDS_ILLEGAL_DEVICE});
    // The loss is still noted, once the answer has been handed on.
    EXPECT_TRUE(WaitUntil([&] { return session.Ports().State().m_linkLost.load(); }));
}

// Answers taken on arrival: with no timer at all, only the arrival thread can
// hand the unit's answer to the worker, and it does at once. The outcome, not
// the status line, says how the update ended.
TEST_F(PortSession, AnswersOnArrivalReachTheWorkerWithoutATick)
{
    AddUnit();
    CRecordingSession& session = Make(&CPortSession::RunUpdateInRealTime);
    ASSERT_TRUE(session.Ports().StartAnswersOnArrival());
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));
    EXPECT_EQ(m_fake.Written("Unit Out").front(), IDENTITY_REQUEST);

    // A unit of another family: the update ends in its box, no 30 s wait.
    const Bytes& otherFamily = FOREIGN_IDENTITY_REPLY;
    ASSERT_TRUE(m_fake.Inject("Unit In", otherFamily));
    ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
    EXPECT_EQ(session.Shown().errors, std::vector<int>{IDS_ILLEGAL_DEVICE});
    const std::optional<UpdateOutcome> outcome = session.Ports().LastOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, UpdateResult::Failed);
    EXPECT_EQ(outcome->errorText, IDS_ILLEGAL_DEVICE);
    EXPECT_EQ(outcome->phase, UpdatePhase::Identify);
    EXPECT_FALSE(outcome->flashChanged);

    // The unit's own request is answered on arrival too.
    ASSERT_TRUE(m_fake.Inject("Unit In", IDENTITY_REQUEST));
    ASSERT_TRUE(WaitUntil([&] { return m_fake.Written("Unit Out").size() >= 2; }));
    EXPECT_EQ(m_fake.Written("Unit Out")[1][4], 0x02); // an Identity Reply
}

// What a message tap saw, in order: 'S' for sent, 'R' for taken from the queue.
class CTapLog final : public IMessageTap {
public:
    void OnSent(std::span<const std::uint8_t> message) override { Add('S', message); }
    void OnReceived(std::span<const std::uint8_t> message) override { Add('R', message); }
    std::vector<std::pair<char, Bytes>> Seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void Add(char direction, std::span<const std::uint8_t> message)
    {
        std::lock_guard lock(m_mutex);
        m_seen.emplace_back(direction, Bytes(message.begin(), message.end()));
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<char, Bytes>> m_seen;
};

TEST_F(PortSession, MessageTapSeesEachMessageOnceAndAnAnswerAfterWhatItAnswers)
{
    AddUnit();
    CTapLog tap;
    CRecordingSession& session = Make(&CPortSession::RunUpdateInRealTime);
    session.Ports().SetMessageTap(&tap);
    ASSERT_NE(session.Ports().StartPolling(), 0u);
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    ASSERT_TRUE(WaitUntil([&] { return !m_fake.Written("Unit Out").empty(); }));

    const Bytes& otherFamily = FOREIGN_IDENTITY_REPLY;
    ASSERT_TRUE(m_fake.Inject("Unit In", otherFamily));
    ASSERT_TRUE(WaitForWorkerEnd(session.Ports()));
    // The unit asks who is there: the timer's automatic answer is seen too, after the question.
    ASSERT_TRUE(m_fake.Inject("Unit In", IDENTITY_REQUEST));
    ASSERT_TRUE(WaitUntil([&] { return m_fake.Written("Unit Out").size() >= 2; }));
    ASSERT_TRUE(WaitUntil([&] { return tap.Seen().size() >= 4; }));
    const Bytes identityReply = m_fake.Written("Unit Out")[1];
    const std::vector<std::pair<char, Bytes>> expected{
        {'S', IDENTITY_REQUEST}, {'R', otherFamily}, {'R', IDENTITY_REQUEST}, {'S', identityReply}};
    EXPECT_EQ(tap.Seen(), expected);

    // Without a tap nothing more is seen.
    session.Ports().SetMessageTap(nullptr);
    ASSERT_TRUE(m_fake.Inject("Unit In", IDENTITY_REQUEST));
    ASSERT_TRUE(WaitUntil([&] { return m_fake.Written("Unit Out").size() >= 3; }));
    EXPECT_EQ(tap.Seen(), expected);
    m_session.reset(); // before the tap goes
}

// A front end whose display operations are carried out by its window thread,
// the caller waiting until they are done (as a blocking queued call does).
class WindowThreadSession final : public ISessionFront {
public:
    explicit WindowThreadSession(CPortSession::WorkerBody body)
        : m_ports(*this, body)
    {
    }
    ~WindowThreadSession() override
    {
        m_ports.CloseAndWaitForWorker([this] { RunQueued(); });
    }

    CPortSession& Ports() { return m_ports; }

    void ShowStatus(const char* text) override
    {
        std::unique_lock lock(m_mutex);
        m_queue.emplace_back(text);
        const std::size_t ticket = m_done + m_queue.size();
        m_changed.wait(lock, [&] { return m_done >= ticket; });
    }
    void ShowStep(const char*) override {}
    void SetProgressRange(std::int32_t, std::int32_t) override {}
    void SetProgress(std::int32_t) override {}
    void ShowError(int) override {}
    void ReturnToIdle() override {}
    void EnableExecute(bool) override {}

    // The window thread's message loop, one round.
    void RunQueued()
    {
        std::lock_guard lock(m_mutex);
        while (!m_queue.empty()) {
            m_shown.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
            ++m_done;
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    std::size_t m_done = 0;
    std::vector<std::string> m_shown;
    CPortSession m_ports;
};

// The front end declares its session last: destroying the front end while the
// worker runs closes the session and waits for the worker, whose last view
// operations still find the view whole.
TEST_F(PortSession, DestroyingAFrontEndEndsItsWorkerBeforeItsView)
{
    AddUnit();
    g_statusesAfterClose = 0;
    auto session = std::make_unique<CRecordingSession>(&ShowAfterCloseAndCount);
    ASSERT_EQ(session->Ports().Execute(0, 0), ExecuteResult::Started);
    session.reset();
    EXPECT_EQ(g_statusesAfterClose.load(), 2);
}

TEST_F(PortSession, WaitingForTheWorkerKeepsCarryingOutItsWindowOperations)
{
    AddUnit();
    WindowThreadSession session(&ShowAfterClose);
    ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);
    // The worker enters a window operation only after the close; a wait that
    // did not pump would never see it end.
    session.Ports().CloseAndWaitForWorker([&] { session.RunQueued(); });
    EXPECT_FALSE(session.Ports().WorkerRunning());
    EXPECT_EQ(session.Shown(), std::vector<std::string>{"after close"});
}

// Which thread handed each message to the output port.
class CSenderThreads final : public IMessageTap {
public:
    void OnSent(std::span<const std::uint8_t>) override
    {
        std::lock_guard lock(m_mutex);
        m_senders.push_back(std::this_thread::get_id());
    }
    void OnReceived(std::span<const std::uint8_t>) override {}
    std::vector<std::thread::id> Senders() const
    {
        std::lock_guard lock(m_mutex);
        return m_senders;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::thread::id> m_senders;
};

void CALLBACK NoteTimerThread(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* promise = reinterpret_cast<std::promise<std::thread::id>*>(user);
    promise->set_value(std::this_thread::get_id());
}

// The multimedia timer's callback only signals: the unit's own requests are
// answered by the session's thread, so no tick ever sits in a send (and the
// timer's synchronous kill never waits on one). Both ways of taking answers.
TEST_F(PortSession, AutomaticAnswersNeverGoOutFromTheTimerThread)
{
    for (const bool onArrival : {false, true}) {
        SCOPED_TRACE(onArrival ? "on arrival" : "paced");
        m_session.reset();
        m_fake.RemoveAll();
        AddUnit();
        CSenderThreads senders;
        CRecordingSession& session = Make();
        session.Ports().SetMessageTap(&senders);
        if (onArrival) {
            ASSERT_TRUE(session.Ports().StartAnswersOnArrival());
        }
        ASSERT_NE(session.Ports().StartPolling(), 0u);
        ASSERT_EQ(session.Ports().Execute(0, 0), ExecuteResult::Started);

        // Every tick of every event runs on the one timer thread of the layer.
        std::promise<std::thread::id> timer;
        std::future<std::thread::id> timerThread = timer.get_future();
        ASSERT_NE(timeSetEvent(1, 1, &NoteTimerThread, reinterpret_cast<DWORD_PTR>(&timer), TIME_ONESHOT), 0u);
        ASSERT_EQ(timerThread.wait_for(WAIT_LIMIT), std::future_status::ready);

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(m_fake.Inject("Unit In", IDENTITY_REQUEST));
        ASSERT_TRUE(WaitUntil([&] { return m_fake.Written("Unit Out").size() >= 3; }));
        const std::vector<std::thread::id> threads = senders.Senders();
        ASSERT_EQ(threads.size(), 3u);
        const std::thread::id timerId = timerThread.get();
        for (const std::thread::id& sender : threads) {
            EXPECT_NE(sender, timerId);
            EXPECT_NE(sender, std::this_thread::get_id());
        }
        session.Ports().CloseAndWaitForWorker();
        session.Ports().SetMessageTap(nullptr);
    }
}

} // namespace
} // namespace dravo::test
