// Instance numbers across real copies of the program, started side by side
// offscreen: each takes the lowest free number and shows it in its title, an
// ended copy's number is free again, and a twenty-first copy is refused with
// the refusal text, shows no window and holds no number.
#include "tests/app/program_copy.h"

#include "platform/api/winapi.h"
#include "updater_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

// A copy that starts on a busy machine may take a while; nothing here waits longer.
constexpr auto START_LIMIT = 60s;

std::string MutexName(int n)
{
    if (n == 1)
        return "Kivo Pelrix System v1.21 Updater";
    char name[64];
    std::snprintf(name, sizeof name, "Kivo Pelrix System v1.21 Updater (%d)", n);
    return name;
}

// The window's title: the mutex's name, and in a build with the stand-in images a note.
std::string Title(int n)
{
    return MutexName(n) + (UPDATER_STAND_IN_IMAGES != 0 ? " \xE2\x80\x94 stand-in images" : "");
}

bool Free(int n)
{
    HANDLE handle = CreateMutexA(nullptr, TRUE, MutexName(n).c_str());
    const DWORD error = GetLastError();
    if (handle != nullptr)
        CloseHandle(handle);
    return handle != nullptr && error == ERROR_SUCCESS;
}

class ProgramCopies : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "program-copies-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        // This test holds numbers too, in the same folder as its copies.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::unique_ptr<CProgramCopy> Start() { return std::make_unique<CProgramCopy>(LUMORA_UPDATER_PROGRAM, m_folder); }

    // Starts a copy and waits for its window: its number and title.
    std::unique_ptr<CProgramCopy> StartWindow(int expected)
    {
        auto copy = Start();
        const auto instance = copy->WaitFor("instance", START_LIMIT);
        EXPECT_EQ(instance, std::to_string(expected));
        EXPECT_EQ(copy->WaitFor("title", START_LIMIT), Title(expected));
        return copy;
    }

    std::string m_folder;
};

TEST_F(ProgramCopies, TakeTheLowestFreeNumberSideBySide)
{
    auto first = StartWindow(1);
    auto second = StartWindow(2);
    auto third = StartWindow(3);

    // The first ends; a new copy gets number 1 again while 2 and 3 run on.
    ASSERT_TRUE(first->End());
    auto fourth = StartWindow(1);
    EXPECT_TRUE(second->Running());
    EXPECT_TRUE(third->Running());

    // With 1 and 3 running, a new copy gets 2.
    ASSERT_TRUE(second->End());
    auto fifth = StartWindow(2);
    EXPECT_TRUE(fourth->Running());
}

TEST_F(ProgramCopies, TwentyFirstIsRefusedAndHoldsNoNumber)
{
    std::vector<std::unique_ptr<CProgramCopy>> running;
    for (int n = 1; n <= 3; ++n)
        running.push_back(StartWindow(n));
    // The other seventeen copies: their numbers held by this test.
    std::vector<HANDLE> held;
    for (int n = 4; n <= 20; ++n) {
        HANDLE handle = CreateMutexA(nullptr, TRUE, MutexName(n).c_str());
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
        held.push_back(handle);
    }

    auto refused = Start();
    const auto refusal = refused->WaitFor("refused", START_LIMIT);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, "It is forbidden to launch more than 20 instance of this application.");
    // Its box is up: no window, no number.
    EXPECT_TRUE(refused->Running());
    for (const std::string& line : refused->Lines()) {
        EXPECT_NE(line.rfind("instance", 0), 0u) << line;
        EXPECT_NE(line.rfind("title", 0), 0u) << line;
    }
    // The running copies are untouched.
    for (auto& copy : running)
        EXPECT_TRUE(copy->Running());

    // Everyone else ends; the refused copy, still at its box, holds none of the twenty.
    running.clear();
    for (HANDLE handle : held)
        CloseHandle(handle);
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(Free(n)) << n;
    EXPECT_TRUE(refused->Running());
}

} // namespace
} // namespace dravo::test
