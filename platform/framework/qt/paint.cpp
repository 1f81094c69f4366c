/*
 * CPaintDC opens a QPainter on a dialog host widget, but only while that host is handling its
 * paint event. The HDC it gives out points at an HDC__ that wraps this painter. GetSafeHdc returns
 * null and DrawIcon returns FALSE whenever no painter was opened. The painter lives in the impl
 * object and is destroyed together with the CPaintDC.
 */
#include "platform/framework/afx_paint.h"

#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/dialog_host.h"
#include "platform/framework/qt/icons.h"

#include <QPainter>

struct HDC__ {
    QPainter* painter = nullptr;
};

class CPaintDCImpl {
public:
    std::unique_ptr<QPainter> painter;
    HDC__ dc;
};

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_pImpl(std::make_unique<CPaintDCImpl>())
{
    // Qt paints a widget only from its paint event; anywhere else the DC stays empty.
    auto* host = pWnd ? dynamic_cast<AfxDialogHost*>(AfxBackend::Widget(*pWnd)) : nullptr;
    if (host && host->InPaint()) {
        m_pImpl->painter = std::make_unique<QPainter>(host);
        // The HDC__ holds a plain copy of the pointer; the unique_ptr above owns the painter.
        m_pImpl->dc.painter = m_pImpl->painter.get();
    }
}

CPaintDC::~CPaintDC() = default;

HDC CPaintDC::GetSafeHdc() const
{
    return m_pImpl->painter ? &m_pImpl->dc : nullptr;
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (!m_pImpl->painter || !hIcon)
        return FALSE;
    // The icon is drawn at the system icon width, SM_CXICON.
    m_pImpl->painter->drawPixmap(x, y, afx::qt::IconPixmap(hIcon, GetSystemMetrics(SM_CXICON)));
    return TRUE;
}
