// Window operations run on the GUI thread only. A call from another thread is
// handed to the GUI thread and waits until it has run there (so its effect is
// visible when it returns); on the GUI thread it runs at once.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <vector>

namespace afx::qt {

inline bool IsGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// False when the call could not be delivered (no application object).
template <class Function>
bool RunOnGui(Function&& function)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No GUI at all: nothing the function looks for can exist.
        function();
        return true;
    }
    if (QThread::currentThread() == app->thread()) {
        function();
        return true;
    }
    // A blocking call to our own thread would deadlock; that case is handled above.
    return QMetaObject::invokeMethod(
        app, [&function] { function(); }, Qt::BlockingQueuedConnection);
}

// Runs the GUI thread's events until `busy` is false or the time is up.
bool PumpWhile(const std::function<bool()>& busy, unsigned long timeoutMs);

// The windows whose modal loops are running now, oldest first.
const std::vector<QPointer<QWidget>>& ModalWindows();

// Marks a modal loop for the life of the object.
class ModalLoopScope {
public:
    explicit ModalLoopScope(QWidget* window);
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
    ~ModalLoopScope();
};

// Test hooks queued for the next modal loops, one per loop (see tests/support/framework/afx_test.h).
void PushModalHook(std::function<void()> hook);
// Called just before a modal loop starts for `window`.
void ArmModalHook(QWidget* window);

} // namespace afx::qt
