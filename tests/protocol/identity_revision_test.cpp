// The reply handler hands the worker an Identity Reply's four revision bytes,
// read only where the reply holds them as data bytes.
#include "tests/protocol/reply_test_support.h"

#include <gtest/gtest.h>

namespace dravo::test {
namespace {

TEST(IdentityRevision, ComesWithTheIdentityAnswerOnlyWhenAllFourBytesAreThere)
{
    // SoftwareRevision{} is what the answer must carry when the four revision bytes are not all
    // there before the end byte, including a reply with no 0xF7 at all.
    struct Case {
        const char* name;
        Bytes reply;
        SoftwareRevision revision;
    };
    const Case cases[] = {
        {"real unit",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7},
         REAL_UNIT_REVISION},
        {"simulated unit",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0x00, 0x00, 0x00, 0x7F, 0x53, 0x49, 0x4D, 0xF7},
         SIMULATED_UNIT_REVISION},
        {"ends after three bytes",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0x00, 0x00, 0x00, 0x7F, 0x53, 0x49, 0xF7},
         SoftwareRevision{}},
        {"ends after the family", {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0xF7}, SoftwareRevision{}},
        {"cut off without its end",
         {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x64, 0x00, 0x00, 0x00, 0x7F, 0x53},
         SoftwareRevision{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        // Opened at the arrival count before the push, so the reply, numbered one higher, counts
        // as arriving after the send and is taken.
        window.state.m_exchange.Open(AnswerKind::Identity, window.ArrivalCount());
        window.Push(c.reply);
        OnPollTimer(window);
        const std::optional<Answer> answer = window.state.m_exchange.Close();
        // Every case, short or cut off, still yields an identity answer with its model; only the
        // revision falls back to empty.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->model, 0x64);
        EXPECT_EQ(answer->revision, c.revision);
    }
}

} // namespace
} // namespace dravo::test
