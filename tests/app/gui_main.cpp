// main() of the window tests: the application object, as the program has one,
// a private folder for the instance locks, and the GUI session (offscreen
// unless told otherwise).
#include "app/main/dravo_updator_app.h"
#include "tests/support/framework/afx_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

CDravoUpdatorApp theApp; // named after this executable by the session

#ifdef LSAN_SUPPRESSIONS_FILE
// Read by LeakSanitizer in sanitizer builds; an unused function otherwise.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" LSAN_SUPPRESSIONS_FILE ":print_suppressions=0";
}
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Also when run by hand or for test discovery, which get no test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // Instance numbers claimed here must not meet those of a copy someone runs.
    std::string folder = (std::filesystem::temp_directory_path() / "app-window-tests-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    int result = 0;
    {
        afxtest::CGuiSession gui(argc, argv);
        theApp.m_nInstance = 1;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
