// LoadStringA over the program's string table. One source for both builds:
// the Linux resource layer and the real Win32 call under Wine must agree.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/api/winapi.h"
#include "res/resource.h"
#include "tests/support/window_texts.h"

namespace {

std::string LoadText(UINT id)
{
    // Reads through a 256-byte buffer and checks that the returned count equals the length up to
    // the first terminator, so every caller also checks that the count and the written text agree.
    std::array<char, 256> buffer{};
    const int length = LoadStringA(nullptr, id, buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(buffer.data()));
    return std::string(buffer.data());
}

TEST(LoadStringA, EveryWindowTextExactly)
{
    for (const auto& t : testdata::WINDOW_TEXTS) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(LoadText(t.id), t.text);
    }
}

TEST(LoadStringA, MissingIdsGiveZeroAndAnEmptyBuffer)
{
    // Each id is expected to be absent from the string table. The buffer is filled with 'x' first,
    // so the check on buffer[0] shows that a terminator was written even when the call returns 0.
    for (const UINT id : {0u, 100u, 199u, 128u, 0xFFFFu}) {
        SCOPED_TRACE(id);
        std::array<char, 8> buffer;
        buffer.fill('x');
        EXPECT_EQ(LoadStringA(nullptr, id, buffer.data(), static_cast<int>(buffer.size())), 0);
        EXPECT_EQ(buffer[0], '\0');
    }
}

TEST(LoadStringA, TruncatesAndTerminatesInsideTheBuffer)
{
    struct Case {
        int size;
        int expected;
        const char* text;
    };
    // A size keeps size − 1 characters plus the terminator: size 6 gives 5 ("Time "), size 1 gives
    // 0 and only the terminator, and size 18 gives the 17 characters up to ')'.
    const Case cases[] = {
        {6, 5, "Time "}, {2, 1, "T"}, {1, 0, ""}, {17, 16, "Time out error(1"}, {18, 17, "Time out error(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::array<char, 32> buffer;
        buffer.fill('x');
        EXPECT_EQ(LoadStringA(nullptr, IDS_TIMEOUT_ERROR1, buffer.data(), c.size), c.expected);
        EXPECT_STREQ(buffer.data(), c.text);
        // Nothing past the given size is touched.
        for (std::size_t i = static_cast<std::size_t>(c.size); i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], 'x') << "byte " << i;
        }
    }
}

} // namespace
