// CWinApp: the one application object, and the framework's global functions.
// The framework's entry point (AfxWinMain, called by the program's main that
// the updater_framework_main library provides) names the application after
// the executable, calls InitInstance and ends the program when it returns
// FALSE, or runs until the main window is gone when it returns TRUE.
#pragma once

#include "platform/framework/afx_msgmap.h"
#include "platform/framework/afx_win_types.h"

#include <functional>
#include <string>
#include <vector>

class CWnd;
struct AfxBackend;

inline constexpr UINT ID_HELP = 0xE146; // 57670

class CWinApp : public CCmdTarget {
public:
    // Null: the application is named after the executable, without extension.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Keeps the GUI running while the main window exists, then ExitInstance.
    virtual int Run();

    // An icon resource (group), shared and never released; null when missing.
    HICON LoadIcon(UINT nIDResource) const;

    // The standard help command; this program has no help file, so it does nothing.
    afx_msg void OnHelp();

    LPCSTR m_pszAppName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // The program's arguments after its name, set before InitInstance (on Qt
    // without the options Qt takes for itself).
    std::vector<std::string> m_arguments;

    DECLARE_MESSAGE_MAP()

private:
    friend struct AfxBackend;
    std::string m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// A message box captioned with the application name, owned by the main window
// when there is one. An OK or OK/Cancel box that names no icon gets the
// exclamation icon.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// Runs the framework: the program's main calls this.
int AfxWinMain(int argc, char** argv);

// On the GUI thread: keeps carrying out window requests (including those of
// other threads that wait for them) while `busy` returns true, for at most
// dwTimeoutMs. TRUE when `busy` became false; FALSE on time-out or when called
// off the GUI thread. A modal loop that starts meanwhile (a worker's message
// box, say) runs inside this wait, which therefore ends only after it.
inline constexpr DWORD AFX_PUMP_FOREVER = 0xFFFFFFFF;
BOOL AfxPumpWhile(const std::function<bool()>& busy, DWORD dwTimeoutMs = AFX_PUMP_FOREVER);
