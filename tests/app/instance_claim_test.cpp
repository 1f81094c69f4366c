// The application's start in this process: the lowest free instance number
// from 1 to 20 by named mutex, the window it then runs, and the refusal of a
// twenty-first copy before any window exists. Other copies are stood in for
// by mutexes this test holds; the lock folder is this test program's own.
#include "app/main/about_dlg.h"
#include "app/product/build_notes.h"
#include "res/resource.h"
#include "tests/app/active_dialog.h"
#include "tests/app/window_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

std::string MutexName(int n)
{
    if (n == 1)
        return "Kivo Pelrix System v1.21 Updater";
    char name[64];
    std::snprintf(name, sizeof name, "Kivo Pelrix System v1.21 Updater (%d)", n);
    return name;
}

// Mutexes of the numbers other copies hold.
class CHeldNumbers {
public:
    explicit CHeldNumbers(const std::set<int>& numbers)
    {
        for (const int n : numbers) {
            HANDLE handle = CreateMutexA(nullptr, TRUE, MutexName(n).c_str());
            EXPECT_NE(handle, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << n;
            m_handles.push_back(handle);
        }
    }
    ~CHeldNumbers()
    {
        for (HANDLE handle : m_handles)
            CloseHandle(handle);
    }
    CHeldNumbers(const CHeldNumbers&) = delete;
    CHeldNumbers& operator=(const CHeldNumbers&) = delete;

private:
    std::vector<HANDLE> m_handles;
};

// Whether nobody holds number n now (and it is left that way).
bool Free(int n)
{
    HANDLE handle = CreateMutexA(nullptr, TRUE, MutexName(n).c_str());
    const DWORD error = GetLastError();
    if (handle != nullptr)
        CloseHandle(handle);
    return handle != nullptr && error == ERROR_SUCCESS;
}

class InstanceClaim : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        theApp.m_nInstance = 0;
        theApp.m_hInstanceMutex = nullptr;
    }
    void TearDown() override
    {
        if (theApp.m_hInstanceMutex != nullptr)
            CloseHandle(theApp.m_hInstanceMutex);
        theApp.m_hInstanceMutex = nullptr;
        WindowTest::TearDown();
    }
};

struct ClaimCase {
    const char* name;
    std::set<int> taken;
    int expected; // 0: refused
};

void PrintTo(const ClaimCase& row, std::ostream* os)
{
    *os << row.name;
}

class LowestFreeNumber : public InstanceClaim, public testing::WithParamInterface<ClaimCase> {};

TEST_P(LowestFreeNumber, IsClaimedAndHeld)
{
    const ClaimCase& c = GetParam();
    CHeldNumbers others(c.taken);
    const BOOL claimed = theApp.ClaimInstanceNumber();
    EXPECT_EQ(claimed != FALSE, c.expected != 0);
    EXPECT_EQ(theApp.m_nInstance, c.expected);
    EXPECT_EQ(theApp.GetInstanceNumber(), c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(theApp.m_hInstanceMutex, nullptr);
        return;
    }
    EXPECT_NE(theApp.m_hInstanceMutex, nullptr);
    // The number is taken now, for everyone else.
    EXPECT_FALSE(Free(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowestFreeNumber,
    testing::Values(ClaimCase{"NoneRunning", {}, 1}, ClaimCase{"OneRunning", {1}, 2},
                    ClaimCase{"GapIsFilled", {1, 3}, 2}, ClaimCase{"FirstFreeAgain", {2, 3}, 1},
                    ClaimCase{"LastOne", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 20},
                    ClaimCase{"AllTaken", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0}),
    [](const testing::TestParamInfo<ClaimCase>& row) { return std::string(row.param.name); });

// A name that cannot be made counts as taken: here a folder sits where the
// lock of number 1 would be.
TEST_F(InstanceClaim, NumberWhoseMutexCannotBeMadeIsSkipped)
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "dravo-mutex";
    std::set<std::filesystem::path> before;
    HANDLE probe = CreateMutexA(nullptr, TRUE, MutexName(1).c_str());
    ASSERT_NE(probe, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before.insert(entry.path());
    ASSERT_EQ(before.size(), 1u);
    CloseHandle(probe);
    const std::filesystem::path blocker = *before.begin();
    ASSERT_TRUE(std::filesystem::create_directory(blocker));

    EXPECT_EQ(CreateMutexA(nullptr, TRUE, MutexName(1).c_str()), nullptr);
    EXPECT_TRUE(theApp.ClaimInstanceNumber());
    EXPECT_EQ(theApp.m_nInstance, 2);
    std::filesystem::remove(blocker);
}

TEST_F(InstanceClaim, ThirdCopyRunsItsWindowWithItsNumberAndAboutWithout)
{
    CHeldNumbers others({1, 2});
    std::string title;
    std::string aboutText;
    bool mainWasSet = false;
    afxtest::OnNextModal([&] {
        CWnd* main = AfxGetMainWnd();
        ASSERT_NE(main, nullptr);
        mainWasSet = ActiveModalDialog() == main;
        title = afxtest::Dialog(*main)->title;
        afxtest::OnNextModal([&] {
            if (CDialog* about = ActiveModalDialog()) {
                aboutText = ControlText(*about, IDC_PRODUCT_TITLE);
                about->EndDialog(IDOK);
            }
        });
        afxtest::PressKey(*main, afxtest::Key::F1);
        afxtest::ClickButton(*main, IDCANCEL);
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(mainWasSet);
    EXPECT_EQ(theApp.m_nInstance, 3);
    EXPECT_EQ(title, dravo::WithImagesNote("Kivo Pelrix System v1.21 Updater (3)"));
    EXPECT_EQ(aboutText, "Kivo Pelrix System v1.21 Updater");
    // The window is gone; the number stays held until the process ends.
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_FALSE(Free(3));
}

TEST_F(InstanceClaim, TwentyFirstCopyIsRefusedWithoutAWindowAndHoldsNothing)
{
    std::optional<afxtest::MessageBoxInfo> box;
    CWnd* mainWhileUp = reinterpret_cast<CWnd*>(1);
    {
        CHeldNumbers others({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        afxtest::OnNextModal([&] {
            box = afxtest::FindMessageBox();
            mainWhileUp = AfxGetMainWnd();
            afxtest::CloseMessageBox(IDOK);
        });
        EXPECT_FALSE(theApp.InitInstance());
    }
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "It is forbidden to launch more than 20 instance of this application.");
    EXPECT_EQ(box->caption, theApp.m_pszAppName);
    EXPECT_EQ(box->caption, "app_window_tests");
    EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(box->buttons, MB_OK);
    EXPECT_EQ(box->owner, nullptr);
    EXPECT_EQ(mainWhileUp, nullptr);
    EXPECT_EQ(theApp.m_nInstance, 0);
    EXPECT_EQ(theApp.m_hInstanceMutex, nullptr);
    // The other copies have ended: every number is free, none kept by the refused one.
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(Free(n)) << n;
}

} // namespace
} // namespace dravo::test
