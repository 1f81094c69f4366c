/*
 * Finds and calls message handlers by walking a chain of message maps, from the object's own map
 * through each base map in turn. The first entry that matches is used, so entries in derived maps
 * hide entries in base maps for the same message.
 */
#include "platform/framework/afx_msgmap.h"

namespace {

// A non-command message matches on its number alone; WM_COMMAND also needs the notification code
// in the high word and the control ID in the low word within the inclusive range nID to nLastID.
bool Matches(const AFX_MSGMAP_ENTRY& entry, const AFX_MSG& msg)
{
    if (entry.nMessage != msg.message)
        return false;
    if (msg.message != WM_COMMAND)
        return true;
    const UINT id = LOWORD(msg.wParam);
    return entry.nCode == HIWORD(msg.wParam) && id >= entry.nID && id <= entry.nLastID;
}

} // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, const AFX_MSG& msg)
{
    for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // An entry list ends at the first entry whose pfn is null; a map with no entry list is
        // skipped.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry && entry->pfn; ++entry) {
            if (Matches(*entry, msg))
                return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::DispatchMapMessage(const AFX_MSG& msg, LRESULT* pResult)
{
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), msg);
    if (!entry)
        return FALSE;
    const LRESULT result = entry->pfn(this, msg);
    // The handler's result is stored only when the caller asked for it; TRUE reports that a
    // handler ran.
    if (pResult)
        *pResult = result;
    return TRUE;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // A single terminator entry and no base map, so every walk that reaches this map stops here.
    static constexpr AFX_MSGMAP_ENTRY noEntries[] = {{0, 0, 0, 0, nullptr}};
    static constexpr AFX_MSGMAP messageMap = {nullptr, &noEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}
