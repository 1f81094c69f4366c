// Message maps written with the framework's macros, as the application writes
// them: the most derived handler wins, bases are searched after, command ids
// and ranges match exactly.
#include "platform/framework/afx_msgmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each handler records its own name in calls, so the tests can see which one ran and in what
// order.
class Base : public CCmdTarget {
public:
    std::vector<std::string> calls;

protected:
    void OnOK() { calls.push_back("Base::OnOK"); }
    void OnCancel() { calls.push_back("Base::OnCancel"); }
    virtual void OnVirtual() { calls.push_back("Base::OnVirtual"); }

public:
    void OnPaint() { calls.push_back("Base::OnPaint"); }

    DECLARE_MESSAGE_MAP()
};

// OnVirtual is entered as &Base::OnVirtual, yet being virtual it reaches the override in Derived.
BEGIN_MESSAGE_MAP(Base, CCmdTarget)
    ON_COMMAND(1, &Base::OnOK)
    ON_COMMAND(2, &Base::OnCancel)
    ON_COMMAND(9, &Base::OnVirtual)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class Derived : public Base {
public:
    UINT lastSysCommand = 0;
    LPARAM lastParam = 0;
    UINT lastRangeId = 0;

protected:
    void OnExecute() { calls.push_back("Derived::OnExecute"); }
    void OnVirtual() override { calls.push_back("Derived::OnVirtual"); }
    void OnRange(UINT id) { lastRangeId = id; }

public:
    void OnSysCommand(UINT id, LPARAM param)
    {
        lastSysCommand = id;
        lastParam = param;
    }

    DECLARE_MESSAGE_MAP()
};

// The BN_CLICKED entry for id 1 replaces Base's ON_COMMAND(1) because the derived map is searched
// first; ids 100 to 110 all go to OnRange with the id passed in.
BEGIN_MESSAGE_MAP(Derived, Base)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(1, &Derived::OnExecute)
    ON_COMMAND_RANGE(100, 110, &Derived::OnRange)
END_MESSAGE_MAP()

// An empty map, as the About box has.
class Empty : public Base {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Empty, Base)
END_MESSAGE_MAP()

AFX_MSG Command(int id, WORD code = BN_CLICKED)
{
    // The id goes in the low word and the notification in the high word. BN_CLICKED is 0, so by
    // default the message matches both ON_COMMAND and ON_BN_CLICKED entries.
    return AFX_MSG{WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), 0};
}

TEST(MessageMap, DerivedEntryWinsOverBase)
{
    Derived target;
    LRESULT result = -1;
    EXPECT_TRUE(target.DispatchMapMessage(Command(1), &result));
    EXPECT_TRUE(target.DispatchMapMessage(Command(2), &result));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Derived::OnExecute", "Base::OnCancel"}));
    // A handled command sets the result to 0, replacing the -1 it started with.
    EXPECT_EQ(result, 0);
}

TEST(MessageMap, BaseEntriesServeAClassWithAnEmptyMap)
{
    Empty target;
    // A null result pointer is accepted when the message is handled.
    EXPECT_TRUE(target.DispatchMapMessage(Command(1), nullptr));
    EXPECT_TRUE(target.DispatchMapMessage(AFX_MSG{WM_PAINT, 0, 0}, nullptr));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Base::OnOK", "Base::OnPaint"}));
}

TEST(MessageMap, VirtualHandlersDispatchToTheOverride)
{
    Derived target;
    EXPECT_TRUE(target.DispatchMapMessage(Command(9), nullptr));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Derived::OnVirtual"}));
}

TEST(MessageMap, MessagesCarryTheirArguments)
{
    Derived target;
    // wParam 0x0010 arrives as the id and lParam 1234 as the param.
    EXPECT_TRUE(target.DispatchMapMessage(AFX_MSG{WM_SYSCOMMAND, 0x0010, 1234}, nullptr));
    EXPECT_EQ(target.lastSysCommand, 0x0010u);
    EXPECT_EQ(target.lastParam, 1234);
    EXPECT_TRUE(target.DispatchMapMessage(Command(105), nullptr));
    EXPECT_EQ(target.lastRangeId, 105u);
}

TEST(MessageMap, WhatNoEntryMatchesIsNotHandled)
{
    Derived target;
    struct Case {
        const char* name;
        AFX_MSG msg;
    };
    const Case cases[] = {
        {"unknown command", Command(3)},
        {"below the range", Command(99)},
        {"above the range", Command(111)},
        {"another notification of a mapped id", Command(1, 5)},
        {"unmapped message", AFX_MSG{WM_DESTROY, 0, 0}},
    };
    for (const Case& c : cases) {
        LRESULT result = 77;
        // An unmatched message returns FALSE, leaves result at 77 and runs no handler.
        EXPECT_FALSE(target.DispatchMapMessage(c.msg, &result)) << c.name;
        EXPECT_EQ(result, 77) << c.name;
    }
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(target.lastRangeId, 0u);
}

} // namespace
