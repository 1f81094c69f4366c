// CMenu on Win32: a handle to the window's own copy of its system menu.
#include "platform/framework/win32/backend.h"

CMenu::CMenu()
    : m_pImpl(std::make_unique<CMenuImpl>())
{
}

CMenu::~CMenu() = default; // the menu belongs to its window

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    if (!m_pImpl->menu)
        return FALSE;
    if ((nFlags & MF_SEPARATOR) == 0 && !lpszNewItem)
        return FALSE;
    return ::AppendMenuA(m_pImpl->menu, nFlags, nIDNewItem, lpszNewItem);
}

UINT CMenu::GetMenuItemCount() const
{
    if (!m_pImpl->menu)
        return 0;
    const int count = ::GetMenuItemCount(m_pImpl->menu);
    return count > 0 ? static_cast<UINT>(count) : 0;
}
