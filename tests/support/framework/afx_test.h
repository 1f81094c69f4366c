// Hooks for tests that drive dialogs with no user: find a control and read
// its state, press buttons and keys, use the context (system) menu, find and
// close message boxes, take a picture. The same API for every backend; link
// updater_framework_testing. All functions are for the GUI thread.
#pragma once

#include "platform/framework/afx.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace afxtest {

// The GUI for a test program: create one in main() before any dialog runs.
// It also names the application object, if there is one, after the executable.
class CGuiSession {
public:
    CGuiSession(int& argc, char** argv);
    CGuiSession(const CGuiSession&) = delete;
    CGuiSession& operator=(const CGuiSession&) = delete;
    ~CGuiSession();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Queues `action` to run inside the next modal loop that starts (a dialog's
// DoModal or a message box), once its window is up. One action per loop,
// in the order queued.
void OnNextModal(std::function<void()> action);

// Runs the GUI until `done` returns true; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);

struct ControlInfo {
    int id = 0;
    std::string className; // "Button", "Edit", "Static", "ComboBox", "msctls_progress32", ...
    std::string text;      // GetWindowText
    DWORD style = 0;
    DWORD exStyle = 0;
    bool enabled = false;
    bool visible = false;
    bool focused = false;       // the dialog's focus control
    bool defaultButton = false; // the push button Enter presses
    bool readOnly = false;      // edits
    bool tabStop = false;       // reached with Tab
    CRect dialogUnits;          // x, y, x + cx, y + cy from the template
    CRect pixels;               // the control's frame in the dialog's client area
    bool hasImage = false;      // a static showing an icon or bitmap
    int imageWidth = 0;
    int imageHeight = 0;
};

struct DialogInfo {
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    CRect dialogUnits;
    int clientWidth = 0; // pixels
    int clientHeight = 0;
    int baseUnitX = 0; // dialog base units of its font
    int baseUnitY = 0;
    std::string fontFamily; // the family actually used
    int fontPointSize = 0;
    bool visible = false;
    bool fixedSize = false;
    bool hasCloseButton = false;
    bool hasMinimizeButton = false;
    bool hasMaximizeButton = false;
    bool blocked = false;        // another modal window keeps input from it
    const CWnd* owner = nullptr; // the dialog it is modal over
    bool hasIcon = false;
};

std::optional<DialogInfo> Dialog(const CWnd& dialog);
// Template order (which is the tab order), statics included.
std::vector<ControlInfo> Controls(const CWnd& dialog);
std::optional<ControlInfo> FindControl(const CWnd& dialog, int id);
// Control ids in the order Tab visits them.
std::vector<int> TabOrder(const CWnd& dialog);

// As the user would: nothing happens (false) when the button is disabled or hidden.
bool ClickButton(CWnd& dialog, int id);

enum class Key { Enter, Escape, F1, Tab };
// Sends the key to the dialog's focus control (or the dialog).
bool PressKey(CWnd& dialog, Key key);
// The close box of the title bar.
bool CloseWindow(CWnd& dialog);

// Types into a control as the user would; false when it takes no typing.
bool TypeText(CWnd& dialog, int id, const std::string& text);
// Selects the whole text of an edit and copies it with the keyboard; gives
// what landed on the clipboard.
std::optional<std::string> SelectAllAndCopy(CWnd& dialog, int id);

struct MenuItemInfo {
    bool separator = false;
    UINT id = 0;
    std::string text;     // with its '&' access-key mark
    std::string shortcut; // e.g. "F1"
    bool enabled = false;
};
// The context menu that stands for the system menu.
std::vector<MenuItemInfo> SystemMenu(const CWnd& dialog);
// Chooses an item of it, as a click in the menu would.
bool ChooseSystemMenuItem(CWnd& dialog, UINT id);

struct MessageBoxInfo {
    std::string text;
    std::string caption;
    UINT icon = 0;    // MB_ICONERROR, MB_ICONEXCLAMATION, ... or 0
    UINT buttons = 0; // MB_OK, MB_OKCANCEL, ...
    const CWnd* owner = nullptr;
    bool modal = false;
};
// The newest open message box.
std::optional<MessageBoxInfo> FindMessageBox();
// Presses the button of the newest box that gives `result` (IDOK, IDCANCEL, ...).
bool CloseMessageBox(int result = IDOK);

// Whether the wrapper is attached to a live window.
bool IsAttached(const CWnd& wnd);

// Renders the dialog as it looks now into a PNG file.
bool SaveScreenshot(const CWnd& dialog, const std::string& pngPath);

// Sizes of the images an icon holds, smallest first.
std::vector<int> IconSizes(HICON icon);

} // namespace afxtest
