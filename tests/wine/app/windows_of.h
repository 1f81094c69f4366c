// Finding and reading another process's windows, the way a user's tools see
// them: by process, by dialog control id, by text. Every wait is bounded.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Visible top-level windows of process `pid`.
std::vector<HWND> TopLevelWindows(DWORD pid);
// Text of a window of any process (WM_GETTEXT, given up after two seconds).
std::string TextOf(HWND window);
// Texts of the window's direct children, in order.
std::vector<std::string> ChildTexts(HWND window);

// The program's main window: a top-level window of `pid` with the status field.
HWND FindMainWindow(DWORD pid);
// A top-level window of `pid` other than `except` with a child showing `text`.
HWND FindWindowShowing(DWORD pid, const std::string& text, HWND except = nullptr);

// Polls `done` every 50 ms until it holds or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

// WaitUntil around the finders: the window, or nullptr after `timeoutMs`.
HWND WaitForMainWindow(DWORD pid, DWORD timeoutMs);
HWND WaitForWindowShowing(DWORD pid, const std::string& text, DWORD timeoutMs, HWND except = nullptr);

} // namespace wintest
