// main() of the framework's GUI tests: one application object, as a program
// has, and the GUI session (offscreen unless told otherwise).
#include "tests/support/framework/afx_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

CWinApp theTestApp; // named after this executable by the session

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Also when run by hand or for test discovery, which get no test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    afxtest::CGuiSession gui(argc, argv);
    return RUN_ALL_TESTS();
}
