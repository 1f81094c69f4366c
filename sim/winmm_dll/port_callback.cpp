#include "sim/winmm_dll/port_callback.h"

#include "sim/winmm_dll/sim_session.h"

#include <algorithm>

namespace dravo::simdll {
namespace {

using MidiCallback = void(CALLBACK*)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// The ports whose callbacks this thread is inside of, innermost last. Plain
// data: a thread_local with a destructor is a trap in a DLL.
constexpr int MAX_NESTING = 32;
thread_local const CPortCallback* t_inside[MAX_NESTING];
thread_local int t_depth = 0;

} // namespace

bool CPortCallback::Supported(DWORD openFlags)
{
    const DWORD kind = openFlags & CALLBACK_TYPEMASK;
    return kind == CALLBACK_NULL || kind == CALLBACK_FUNCTION || kind == CALLBACK_EVENT;
}

CPortCallback::CPortCallback(DWORD openFlags, DWORD_PTR callback, DWORD_PTR instance)
    : m_kind(openFlags & CALLBACK_TYPEMASK)
    , m_callback(callback)
    , m_instance(instance)
{
}

void CPortCallback::Call(std::unique_lock<std::mutex>& lock, HANDLE handle, UINT message, DWORD_PTR param1,
                         DWORD_PTR param2)
{
    if (m_callback == 0 || m_kind == CALLBACK_NULL)
        return;
    ++m_running;
    // Deeper nesting still counts in m_running; only the own-call exemption is lost.
    if (t_depth < MAX_NESTING)
        t_inside[t_depth] = this;
    ++t_depth;
    lock.unlock();
    if (m_kind == CALLBACK_FUNCTION)
        reinterpret_cast<MidiCallback>(m_callback)(handle, message, m_instance, param1, param2);
    else if (m_kind == CALLBACK_EVENT)
        SetEvent(reinterpret_cast<HANDLE>(m_callback));
    lock.lock();
    --t_depth;
    --m_running;
    CSimSession::Get().Changed().notify_all();
}

void CPortCallback::WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& changed) const
{
    changed.wait(lock, [this] { return m_running == OwnCalls(); });
}

int CPortCallback::OwnCalls() const
{
    const int depth = std::min(t_depth, MAX_NESTING);
    return static_cast<int>(std::count(t_inside, t_inside + depth, this));
}

} // namespace dravo::simdll
