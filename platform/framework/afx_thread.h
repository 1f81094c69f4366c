// Worker threads started the framework's way.
#pragma once

#include "platform/framework/afx_win_types.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

inline constexpr int AFX_THREAD_PRIORITY_NORMAL = 0;

// The running thread. It deletes itself when its function returns, so the
// pointer is good only while the thread runs; most callers just test it.
class CWinThread {
public:
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

private:
    CWinThread() = default;
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD);
};

// Starts pfnThreadProc(pParam) on a new thread at once with the default stack
// (the priority, stack size and flags are accepted for the familiar call and
// ignored). Null when the thread could not be started.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = AFX_THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0);
