#include "platform/framework/qt/gui_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <utility>

namespace afx::qt {
namespace {

// How often a waiting GUI thread looks at its condition when no event wakes it.
constexpr int kPumpTickMs = 5;

std::deque<std::function<void()>>& PendingHooks()
{
    static std::deque<std::function<void()>> hooks;
    return hooks;
}

} // namespace

bool PumpWhile(const std::function<bool()>& busy, unsigned long timeoutMs)
{
    if (!IsGuiThread())
        return false;
    QElapsedTimer clock;
    clock.start();
    const bool unlimited = timeoutMs == 0xFFFFFFFFul;
    auto expired = [&] { return !unlimited && static_cast<unsigned long>(clock.elapsed()) >= timeoutMs; };

    while (busy()) {
        if (expired())
            return false;
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(kPumpTickMs);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!busy() || expired())
                loop.quit();
        });
        tick.start();
        // Returns on our quit, and early if something exits all loops; the
        // condition is looked at again either way.
        loop.exec();
    }
    return true;
}

namespace {

std::vector<QPointer<QWidget>>& ModalStack()
{
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

} // namespace

const std::vector<QPointer<QWidget>>& ModalWindows()
{
    return ModalStack();
}

ModalLoopScope::ModalLoopScope(QWidget* window)
{
    ModalStack().emplace_back(window);
}

ModalLoopScope::~ModalLoopScope()
{
    ModalStack().pop_back();
}

void PushModalHook(std::function<void()> hook)
{
    PendingHooks().push_back(std::move(hook));
}

namespace {

// A window is shown some time after show(): the platform exposes it later, and
// input sent before that is dropped. Hooks act like a user, so they wait.
void RunWhenExposed(QPointer<QWidget> window, std::function<void()> hook, int triesLeft)
{
    if (!window)
        return;
    const QWindow* handle = window->windowHandle();
    if ((handle && handle->isExposed()) || triesLeft <= 0) {
        hook();
        return;
    }
    QTimer::singleShot(1, window, [window, hook = std::move(hook), triesLeft]() mutable {
        RunWhenExposed(window, std::move(hook), triesLeft - 1);
    });
}

constexpr int kExposeTries = 5000; // a few seconds at most

} // namespace

void ArmModalHook(QWidget* window)
{
    auto& hooks = PendingHooks();
    if (hooks.empty())
        return;
    std::function<void()> hook = std::move(hooks.front());
    hooks.pop_front();
    // Runs inside the loop that is about to start, once the window is up.
    QPointer<QWidget> guarded(window);
    QTimer::singleShot(0, window, [guarded, hook = std::move(hook)]() mutable {
        RunWhenExposed(guarded, std::move(hook), kExposeTries);
    });
}

} // namespace afx::qt
