// The system menu's application part. It is drawn as the dialog's context
// menu (see AfxDialogHost), since Linux window managers offer no system menu
// an application can extend.
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/widget_text.h"

CMenu::CMenu()
    : m_pImpl(std::make_unique<CMenuImpl>())
{
}

CMenu::~CMenu() = default;

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    BOOL appended = FALSE;
    afx::qt::RunOnGui([&] {
        AfxMenuItem item;
        if (nFlags & MF_SEPARATOR) {
            item.separator = true;
        } else {
            if (!lpszNewItem)
                return;
            item.id = static_cast<UINT>(nIDNewItem);
            item.text = afx::qt::DisplayString(lpszNewItem);
            item.enabled = (nFlags & (MF_GRAYED | MF_DISABLED)) == 0;
        }
        m_pImpl->items.push_back(std::move(item));
        appended = TRUE;
    });
    return appended;
}

UINT CMenu::GetMenuItemCount() const
{
    UINT count = 0;
    afx::qt::RunOnGui([&] { count = static_cast<UINT>(m_pImpl->items.size()); });
    return count;
}
