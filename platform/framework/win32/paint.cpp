// CPaintDC on Win32: BeginPaint/EndPaint around the handler's drawing.
#include "platform/framework/win32/backend.h"

class CPaintDCImpl {
public:
    HWND hwnd = nullptr;
    PAINTSTRUCT paint{};
    HDC dc = nullptr;
};

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_pImpl(std::make_unique<CPaintDCImpl>())
{
    HWND hwnd = pWnd ? AfxBackend::Hwnd(*pWnd) : nullptr;
    // Painting is for the window's own thread; from elsewhere we draw nothing.
    if (!hwnd || ::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId())
        return;
    m_pImpl->dc = ::BeginPaint(hwnd, &m_pImpl->paint);
    if (m_pImpl->dc)
        m_pImpl->hwnd = hwnd;
}

CPaintDC::~CPaintDC()
{
    if (m_pImpl->hwnd)
        ::EndPaint(m_pImpl->hwnd, &m_pImpl->paint);
}

HDC CPaintDC::GetSafeHdc() const
{
    return m_pImpl->dc;
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (!m_pImpl->dc || !hIcon)
        return FALSE;
    return ::DrawIcon(m_pImpl->dc, x, y, hIcon);
}
