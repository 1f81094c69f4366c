#include "protocol/update_state.h"

#include <gtest/gtest.h>

namespace dravo {
namespace {

TEST(UpdateState, ProtocolValues)
{
    EXPECT_EQ(REPLY_OK, 0);
    EXPECT_EQ(REPLY_PENDING, 1);
    EXPECT_EQ(REPLY_NOT_IN_UPDATE_MODE, 11);
    EXPECT_EQ(REPLY_ABORTED, 255);
    EXPECT_EQ(MODEL_FIRST, 0x64);
    EXPECT_EQ(MODEL_SECOND, 0x62);
    EXPECT_EQ(READ_BACK_SIZE, 5824512u);
}

TEST(UpdateState, StartsIdleWithModel64AndNoneAccepted)
{
    UpdateState state;
    EXPECT_EQ(state.m_replyStatus.load(), REPLY_OK);
    EXPECT_EQ(state.m_reportedModel.load(), 0);
    EXPECT_EQ(state.m_model.load(), MODEL_FIRST);
    EXPECT_EQ(state.m_acceptedModel.load(), 0);
    EXPECT_EQ(state.m_readCount.load(), 0);
    EXPECT_FALSE(state.m_busy.load());
    EXPECT_FALSE(state.m_doneEvent.TryWait()) << "the completion signal starts clear";
}

TEST(UpdateState, ReadBackBufferIsOnTheHeapWithItsFullSize)
{
    UpdateState state;
    ASSERT_NE(state.m_readBack, nullptr);
    // Not inside the record: 5.8 MB would overflow a stack or bloat the window.
    EXPECT_LT(sizeof(UpdateState), 4096u);
    // Both ends are writable; under ASan a smaller block fails here.
    state.m_readBack[0] = 0x12;
    state.m_readBack[READ_BACK_SIZE - 1] = 0x34;
    EXPECT_EQ(state.m_readBack[0], 0x12);
    EXPECT_EQ(state.m_readBack[READ_BACK_SIZE - 1], 0x34);
}

} // namespace
} // namespace dravo
