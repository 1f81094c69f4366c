// Helpers of the GUI tests: running a dialog with actions inside its loop.
#pragma once

#include "tests/support/framework/afx_test.h"

#include <functional>

namespace afxtest {

// What RunModal's dialog returns when the test had to end it itself.
inline constexpr int kEndedByTest = 999;

// Runs dialog.DoModal() and `inside` within its loop; a dialog still open
// afterwards is ended with kEndedByTest.
inline INT_PTR RunModal(CDialog& dialog, const std::function<void()>& inside)
{
    OnNextModal([&] {
        inside();
        if (IsAttached(dialog))
            dialog.EndDialog(kEndedByTest);
    });
    return dialog.DoModal();
}

// Waits for a condition another thread brings about; 10 s is far beyond what
// any of these take, and keeps a broken build from hanging.
inline bool WaitFor(const std::function<bool()>& done)
{
    return WaitUntil(done, 10000);
}

} // namespace afxtest
