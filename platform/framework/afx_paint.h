// CPaintDC: painting inside a WM_PAINT handler. Outside one it draws nothing.
#pragma once

#include "platform/framework/afx_wnd.h"

#include <memory>

class CPaintDCImpl; // defined by the backend

class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC();

    HDC GetSafeHdc() const;
    BOOL DrawIcon(int x, int y, HICON hIcon);

private:
    std::unique_ptr<CPaintDCImpl> m_pImpl;
};
