// CMenu: the system menu of a window. Where the platform has no system menu
// the application can extend, its items appear in the window's context menu,
// and the first command appended there also answers F1.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <memory>

class CMenuImpl; // defined by the backend
struct AfxBackend;

class CMenu {
public:
    CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    // MF_STRING (optionally MF_GRAYED) with a command id and text, or MF_SEPARATOR.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    UINT GetMenuItemCount() const;

private:
    friend struct AfxBackend;
    std::unique_ptr<CMenuImpl> m_pImpl;
};
