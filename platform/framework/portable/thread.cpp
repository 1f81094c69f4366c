#include "platform/framework/afx_thread.h"

#include <system_error>
#include <thread>

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT, DWORD)
{
    if (!pfnThreadProc)
        return nullptr;
    auto* thread = new CWinThread;
    try {
        std::thread([thread, pfnThreadProc, pParam] {
            pfnThreadProc(pParam);
            delete thread;
        }).detach();
    } catch (const std::system_error&) {
        // No thread: report it as a value, as the callers expect.
        delete thread;
        return nullptr;
    }
    return thread;
}
