// Window operations from another thread: carried out on the GUI thread and
// done by the time the call returns; a message box from a worker is modal
// over the window and holds the worker until it is closed; the GUI thread can
// wait for a worker while still serving it.
#include "platform/framework/afx.h"
#include "platform/framework/qt/backend.h"
#include "tests/framework/expected_templates.h"
#include "tests/framework/gui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A dialog built from the main test template whose four controls are bound by id, so tests can
// reach each control's backend widget through AfxBackend::Widget.
class WorkerDialog : public CDialog {
public:
    WorkerDialog()
        : CDialog(afxtest::kMainDialogId)
    {
    }

    CComboBox m_list;
    CProgressCtrl m_progress;
    CButton m_execute;
    CEdit m_status;

protected:
    // The base exchange runs first, then each member is bound to ids 1001, 1002, IDOK and 1003;
    // the first test then casts the widgets behind them to a combo box, a progress bar and a line
    // edit, and asserts that these casts succeed.
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 1001, m_list);
        DDX_Control(pDX, 1002, m_progress);
        DDX_Control(pDX, IDOK, m_execute);
        DDX_Control(pDX, 1003, m_status);
    }
};

// Numbers events in the order they happen, on whatever thread.
struct Sequence {
    // Take pre-increments, so the first stamp is 1 and 0 stays free to mean "not seen yet" in
    // Observation::changedAt.
    std::atomic<int> next{0};
    // The increment is one atomic read-modify-write, so the GUI thread and the worker never draw
    // the same number.
    int Take() { return ++next; }
};

// Records when (and on which thread) a widget's state really changed.
struct Observation {
    std::atomic<int> changedAt{0};
    std::atomic<bool> onGuiThread{false};
};

// Stamps the first EnabledChange event on the widget it filters; the enabled state is watched
// through this event rather than through a connected signal.
class EnableWatcher : public QObject {
public:
    EnableWatcher(Sequence& sequence, Observation& observation)
        : m_sequence(sequence)
        , m_observation(observation)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first change is stamped; later ones leave the stamp and the thread flag as they
        // were.
        if (event->type() == QEvent::EnabledChange && m_observation.changedAt == 0) {
            m_observation.onGuiThread = QThread::currentThread() == qApp->thread();
            m_observation.changedAt = m_sequence.Take();
        }
        // Passing on the base result lets the event still reach the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    Sequence& m_sequence;
    Observation& m_observation;
};

// The signal handlers record through this, with the same first-change-only rule as EnableWatcher.
void Note(Sequence& sequence, Observation& observation)
{
    if (observation.changedAt != 0)
        return;
    observation.onGuiThread = QThread::currentThread() == qApp->thread();
    observation.changedAt = sequence.Take();
}

// One worker call per widget kind; each must have changed its widget, on the
// GUI thread, before the worker sees the call return.
TEST(CrossThread, ControlCallsTakeEffectBeforeTheyReturn)
{
    WorkerDialog dialog;
    Sequence sequence;
    Observation addString, select, range, text, enable;
    // Entry i is stamped by the worker right after call i returns, in the same order as observed[]
    // and names[] below.
    int returnedAt[5] = {};
    // These start at values that differ from the expected 1, 0 and 2000000, so a getter that never
    // ran fails the checks.
    int count = -1;
    int selected = -2;
    int position = -1;
    CString status;
    afxtest::RunModal(dialog, [&] {
        auto* combo = qobject_cast<QComboBox*>(AfxBackend::Widget(dialog.m_list));
        auto* bar = qobject_cast<QProgressBar*>(AfxBackend::Widget(dialog.m_progress));
        auto* edit = qobject_cast<QLineEdit*>(AfxBackend::Widget(dialog.m_status));
        // A fatal assertion here returns only from this lambda, which skips the worker and leaves
        // every observation at 0.
        ASSERT_TRUE(combo && bar && edit);
        // Every connection is made on the GUI thread before the worker starts, so no change can
        // happen unobserved.
        QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, [&] { Note(sequence, addString); });
        QObject::connect(combo, &QComboBox::currentIndexChanged, [&] { Note(sequence, select); });
        QObject::connect(bar, &QProgressBar::valueChanged, [&] { Note(sequence, range); });
        QObject::connect(edit, &QLineEdit::textChanged, [&] { Note(sequence, text); });
        // The watcher lives on this lambda's stack, so it is removed from the widget before the
        // lambda returns.
        EnableWatcher watcher(sequence, enable);
        AfxBackend::Widget(dialog.m_execute)->installEventFilter(&watcher);

        std::atomic<bool> done{false};
        std::thread worker([&] {
            dialog.m_list.AddString("Lumora");
            returnedAt[0] = sequence.Take();
            dialog.m_list.SetCurSel(0);
            returnedAt[1] = sequence.Take();
            // Only valueChanged is observed, so the range entry covers SetRange32 and SetPos
            // together.
            dialog.m_progress.SetRange32(0, 3231744);
            dialog.m_progress.SetPos(2000000);
            returnedAt[2] = sequence.Take();
            dialog.m_status.SetWindowText("Data transmit  4096 / 143360 ");
            returnedAt[3] = sequence.Take();
            dialog.m_execute.EnableWindow(FALSE);
            returnedAt[4] = sequence.Take();
            // Values come back across threads too.
            count = dialog.m_list.GetCount();
            selected = dialog.m_list.GetCurSel();
            position = dialog.m_progress.GetPos();
            dialog.m_status.GetWindowText(status);
            done = true;
        });
        // The worker's calls are carried out on the GUI thread, so it joins only after WaitFor has
        // seen done.
        const bool finished = afxtest::WaitFor([&] { return done.load(); });
        worker.join();
        AfxBackend::Widget(dialog.m_execute)->removeEventFilter(&watcher);
        EXPECT_TRUE(finished);
    });

    const Observation* observed[] = {&addString, &select, &range, &text, &enable};
    const char* names[] = {"AddString", "SetCurSel", "SetPos", "SetWindowText", "EnableWindow"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(observed[i]->changedAt.load(), 0) << "the widget never changed";
        EXPECT_TRUE(observed[i]->onGuiThread.load());
        // A strictly smaller stamp shows that the widget had changed before the call returned to
        // the worker.
        EXPECT_LT(observed[i]->changedAt.load(), returnedAt[i]) << "returned before the change";
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(position, 2000000);
    EXPECT_EQ(status.str(), "Data transmit  4096 / 143360 ");
}

TEST(CrossThread, MessageBoxHoldsTheWorkerUntilClosed)
{
    WorkerDialog dialog;
    // -1 stays if MessageBox never returns on the worker.
    std::atomic<int> result{-1};
    std::atomic<bool> returned{false};
    std::optional<afxtest::MessageBoxInfo> box;
    bool blockedWhileUp = false;
    // Each flag starts at the opposite of its expected value, so a callback that never ran fails
    // the checks at the end.
    bool returnedWhileUp = true;
    bool guiServedMeanwhile = false;
    bool finished = false;
    afxtest::RunModal(dialog, [&] {
        // Runs inside the box's own loop, as a user would act on it.
        afxtest::OnNextModal([&] {
            box = afxtest::FindMessageBox();
            // Read while the box is up; the check at 288 shows that the flag clears once the box
            // is gone.
            blockedWhileUp = afxtest::Dialog(dialog)->blocked;
            // The GUI thread keeps running while the box is up: another
            // thread's request is served, and the box's thread still waits.
            std::atomic<bool> served{false};
            std::thread other([&] {
                dialog.m_progress.SetPos(50);
                served = true;
            });
            guiServedMeanwhile = afxtest::WaitFor([&] { return served.load(); });
            other.join();
            // Read after the other thread was served but before the box is closed, so it shows
            // that the worker is still held.
            returnedWhileUp = returned.load();
            // Closing with IDOK is what releases the worker; its MessageBox result is checked
            // against IDOK at 301.
            EXPECT_TRUE(afxtest::CloseMessageBox(IDOK));
        });
        std::thread worker([&] {
            result = dialog.MessageBox("Transfer error occurred.", "Error", MB_OK | MB_ICONERROR);
            returned = true;
        });
        finished = afxtest::WaitFor([&] { return returned.load(); });
        worker.join();
        EXPECT_FALSE(afxtest::Dialog(dialog)->blocked);
    });
    EXPECT_TRUE(finished);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "Transfer error occurred.");
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->icon, MB_ICONERROR);
    EXPECT_EQ(box->buttons, MB_OK);
    // The owner is the dialog on which the worker called MessageBox.
    EXPECT_EQ(box->owner, &dialog);
    EXPECT_TRUE(box->modal);
    EXPECT_TRUE(blockedWhileUp);
    EXPECT_TRUE(guiServedMeanwhile);
    EXPECT_FALSE(returnedWhileUp);
    EXPECT_EQ(result.load(), IDOK);
}

// The callback starts a worker from inside DoModal's own loop, so EndDialog(5) reaches a dialog
// that is already running.
TEST(CrossThread, EndDialogFromAWorker)
{
    WorkerDialog dialog;
    // Declared outside the callback so the thread can still be joined after DoModal returns 5.
    std::thread worker;
    afxtest::OnNextModal([&] { worker = std::thread([&] { dialog.EndDialog(5); }); });
    EXPECT_EQ(dialog.DoModal(), 5);
    worker.join();
}

TEST(PumpWhile, ServesWorkerRequestsUntilDone)
{
    WorkerDialog dialog;
    bool pumped = false;
    CString seen;
    afxtest::RunModal(dialog, [&] {
        std::atomic<bool> running{true};
        std::thread worker([&] {
            // Each call needs the GUI thread, which is inside AfxPumpWhile.
            for (int i = 1; i <= 20; ++i)
                dialog.m_progress.SetPos(i);
            dialog.m_status.SetWindowText("done");
            running = false;
        });
        // It returns true once the predicate turns false within the limit.
        pumped = AfxPumpWhile([&] { return running.load(); }, 10000);
        worker.join();
        dialog.m_status.GetWindowText(seen);
        // Twenty SetPos calls, each served during the pump, leave the last value 20.
        EXPECT_EQ(dialog.m_progress.GetPos(), 20);
    });
    EXPECT_TRUE(pumped);
    EXPECT_EQ(seen.str(), "done");
}

TEST(PumpWhile, TimesOutAndRefusesOtherThreads)
{
    // The predicate stays true, so the limit of 30 runs out and the result is false.
    EXPECT_FALSE(AfxPumpWhile([] { return true; }, 30));
    // The predicate is already false, so a limit of 0 still succeeds.
    EXPECT_TRUE(AfxPumpWhile([] { return false; }, 0));
    BOOL fromWorker = TRUE;
    // Even with a predicate that is false at once, a call from a thread other than the GUI thread
    // returns FALSE.
    std::thread([&] { fromWorker = AfxPumpWhile([] { return false; }, 10); }).join();
    EXPECT_FALSE(fromWorker);
}

} // namespace
