/*
 * Finds another process's windows by enumerating every top-level window and keeping the visible
 * ones owned by a given process id. It reads their texts through WM_GETTEXT with a two-second cap.
 * The finders pick a window either by the two controls it holds or by a direct child's text. The
 * Wait functions re-run those finders every 50 ms until a deadline, so each attempt takes a fresh
 * snapshot and no handle is kept between calls.
 */
#include "tests/wine/app/windows_of.h"

#include "res/resource.h"

#include <array>

namespace wintest {
namespace {

// Carries the pid into the EnumWindows callback and the matches back out; it lives on the caller's
// stack for that one enumeration only.
struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context)
{
    // EnumChildWindows visits descendants at every depth, so grandchildren land here too;
    // ChildTexts drops them by checking the parent.
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TopLevelWindows(DWORD pid)
{
    Search search{pid, {}};
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string TextOf(HWND window)
{
    std::array<char, 512> text{};
    DWORD_PTR copied = 0;
    // SMTO_ABORTIFHUNG with 2000 ms keeps a hung target from blocking the caller; a zero return,
    // from a timeout or a failure, gives an empty string.
    if (SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                            2000, &copied) == 0)
        return {};
    // A count of 512 or more gives an empty string, so the length never runs past the array.
    return std::string(text.data(), copied < text.size() ? copied : 0);
}

std::vector<std::string> ChildTexts(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&children));
    std::vector<std::string> texts;
    // Only direct children: a combo box's own edit or list is not a control of the dialog.
    for (HWND child : children)
        if (GetParent(child) == window)
            texts.push_back(TextOf(child));
    return texts;
}

HWND FindMainWindow(DWORD pid)
{
    // Matches on the rescan button and the progress control rather than the title, and returns the
    // first match in enumeration order.
    for (HWND window : TopLevelWindows(pid))
        if (GetDlgItem(window, IDC_RESCAN_DEVICE) != nullptr && GetDlgItem(window, IDC_PROGRESS) != nullptr)
            return window;
    return nullptr;
}

HWND FindWindowShowing(DWORD pid, const std::string& text, HWND except)
{
    for (HWND window : TopLevelWindows(pid)) {
        if (window == except)
            continue;
        for (const std::string& child : ChildTexts(window))
            if (child == text)
                return window;
    }
    return nullptr;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    // The 64-bit tick count does not wrap, and `done` is tried before the deadline test, so a
    // timeout of 0 still gets one attempt.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
}

HWND WaitForMainWindow(DWORD pid, DWORD timeoutMs)
{
    HWND found = nullptr;
    // `found` keeps the last finder result, so after a timeout it holds the nullptr from the final
    // try.
    WaitUntil([&] { return (found = FindMainWindow(pid)) != nullptr; }, timeoutMs);
    return found;
}

HWND WaitForWindowShowing(DWORD pid, const std::string& text, DWORD timeoutMs, HWND except)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowShowing(pid, text, except)) != nullptr; }, timeoutMs);
    return found;
}

} // namespace wintest
