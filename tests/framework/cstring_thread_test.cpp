// CString with the program's string table, and thread start.
#include "platform/framework/afx_string.h"
#include "platform/framework/afx_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Each text starts as "stale", so an exact match shows that LoadString replaces the old contents,
// trailing spaces included.
TEST(CStringTable, LoadsTextsExactly)
{
    struct Case {
        UINT id;
        const char* text;
    };
    // Spaces count: 115 has two after "transmit" and one at the end.
    const Case cases[] = {{101, "About Lumora Updater(&A)..."},
                          {111, "Error"},
                          {115, "Data transmit  %d / %d "},
                          {116, "Erasing Flash memory 0x%X size %d"}};
    for (const Case& c : cases) {
        CString text("stale");
        EXPECT_TRUE(text.LoadString(c.id)) << c.id;
        EXPECT_EQ(text.str(), c.text);
    }
}

TEST(CStringTable, MissingIdGivesFalseAndEmpty)
{
    CString text("stale");
    // A missing id returns false and also clears what the string held.
    EXPECT_FALSE(text.LoadString(4321));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringFormat, FormatsAndReplaces)
{
    CString text("old");
    text.Format("%s (%d)", "Kivo Pelrix System v1.21 Updater", 4);
    EXPECT_EQ(text.str(), "Kivo Pelrix System v1.21 Updater (4)");
    CString pattern;
    ASSERT_TRUE(pattern.LoadString(115));
    // The table text acts as a printf-style pattern; its double and trailing spaces reach the
    // output unchanged.
    text.Format(pattern, 4096, 143360);
    EXPECT_EQ(text.str(), "Data transmit  4096 / 143360 ");
    // Longer than any fixed buffer would be.
    const std::string longName(5000, 'x');
    text.Format("<%s>", longName.c_str());
    // 5000 'x' plus the two angle brackets is 5002.
    EXPECT_EQ(text.GetLength(), 5002);
}

struct ThreadProbe {
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    std::thread::id where;
};

// Sets the flag and thread id under the mutex before notifying. The test waits with a predicate,
// so a notify that comes before the wait is not lost.
UINT RecordThread(LPVOID param)
{
    auto* probe = static_cast<ThreadProbe*>(param);
    std::lock_guard lock(probe->mutex);
    probe->ran = true;
    probe->where = std::this_thread::get_id();
    probe->done.notify_all();
    return 0;
}

TEST(ThreadStart, RunsTheFunctionWithItsArgumentOnANewThread)
{
    ThreadProbe probe;
    ASSERT_NE(AfxBeginThread(RecordThread, &probe), nullptr);
    std::unique_lock lock(probe.mutex);
    // The wait is bounded at ten seconds, so a thread that never runs fails the test instead of
    // hanging it.
    ASSERT_TRUE(probe.done.wait_for(lock, std::chrono::seconds(10), [&] { return probe.ran; }));
    EXPECT_NE(probe.where, std::this_thread::get_id());
}

TEST(ThreadStart, NoFunctionNoThread)
{
    // Without a function no thread is started and null comes back.
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

} // namespace
