// Message routing of CWnd, the same for every backend: the message map
// first, then the backend's default handling (DefWindowProc).
#include "platform/framework/afx_app.h"
#include "platform/framework/afx_dialog.h"

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const AFX_MSG msg{message, wParam, lParam};
    const AFX_MSG* outer = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_pCurrentMsg = outer;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    return DispatchMapMessage(AFX_MSG{message, wParam, lParam}, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const AFX_MSG msg{WM_COMMAND, wParam, lParam};
    LRESULT ignored = 0;
    if (DispatchMapMessage(msg, &ignored))
        return TRUE;
    // A command no window handles goes on to the application, as in MFC.
    CWinApp* app = AfxGetApp();
    return app ? app->DispatchMapMessage(msg, &ignored) : FALSE;
}

LRESULT CWnd::Default()
{
    if (!m_pCurrentMsg)
        return 0;
    const AFX_MSG msg = *m_pCurrentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}
void CWnd::OnDestroy()
{
    Default();
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()
