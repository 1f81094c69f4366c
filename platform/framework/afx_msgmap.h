// Message maps: each class lists the messages it handles in a static table;
// a message goes to the first entry that matches, most derived class first.
// Entries hold small type-checked thunks instead of cast member pointers.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <type_traits>

#define afx_msg

class CCmdTarget;

struct AFX_MSG {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using AFX_PMSGTHUNK = LRESULT (*)(CCmdTarget* target, const AFX_MSG& msg);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // window message (WM_COMMAND for commands and notifications)
    UINT nCode;    // notification code for WM_COMMAND (BN_CLICKED = command)
    UINT nID;      // first control or command id for WM_COMMAND
    UINT nLastID;  // last id of a range (== nID for one id)
    AFX_PMSGTHUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries; // ends with an entry whose pfn is null
};

// The entry of `map` or its bases that handles `msg`, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, const AFX_MSG& msg);

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the handler of this object's map for `msg`; FALSE when none matches.
    BOOL DispatchMapMessage(const AFX_MSG& msg, LRESULT* pResult);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                \
    {                                                                                                \
        return GetThisMessageMap();                                                                  \
    }                                                                                                \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                  \
    {                                                                                                \
        using ThisClass = theClass;                                                                  \
        using TheBaseClass = baseClass;                                                              \
        static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "message map names a wrong base"); \
        static constexpr AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                            \
    {                                                                                                \
        0, 0, 0, 0, nullptr                                                                          \
    }                                                                                                \
    }                                                                                                \
    ;                                                                                                \
    static constexpr AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &messageEntries[0]}; \
    return &messageMap;                                                                              \
    }

// Commands: a menu or accelerator command, or a button click (both code 0).
#define ON_COMMAND(id, memberFxn)                                          \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* target, const AFX_MSG&) -> LRESULT {                   \
         (static_cast<ThisClass*>(target)->*(memberFxn))();                \
         return 0;                                                         \
     }},

#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)

#define ON_COMMAND_RANGE(firstId, lastId, memberFxn)                                \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(firstId), static_cast<UINT>(lastId), \
     [](CCmdTarget* target, const AFX_MSG& msg) -> LRESULT {                        \
         (static_cast<ThisClass*>(target)->*(memberFxn))(LOWORD(msg.wParam));       \
         return 0;                                                                  \
     }},

#define ON_WM_SYSCOMMAND()                                                                         \
    {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* target, const AFX_MSG& msg) -> LRESULT {               \
         static_cast<ThisClass*>(target)->OnSysCommand(static_cast<UINT>(msg.wParam), msg.lParam); \
         return 0;                                                                                 \
     }},

#define ON_WM_PAINT()                                                       \
    {WM_PAINT, 0, 0, 0, [](CCmdTarget* target, const AFX_MSG&) -> LRESULT { \
         static_cast<ThisClass*>(target)->OnPaint();                        \
         return 0;                                                          \
     }},

#define ON_WM_QUERYDRAGICON()                                                                  \
    {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* target, const AFX_MSG&) -> LRESULT {            \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(target)->OnQueryDragIcon()); \
     }},

#define ON_WM_DESTROY()                                                       \
    {WM_DESTROY, 0, 0, 0, [](CCmdTarget* target, const AFX_MSG&) -> LRESULT { \
         static_cast<ThisClass*>(target)->OnDestroy();                        \
         return 0;                                                            \
     }},
