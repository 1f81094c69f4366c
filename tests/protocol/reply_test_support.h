// Shared by the reply handler tests: a fixture around FakeWindow and a builder
// for the unit's read data replies.
#pragma once

#include "protocol/reply_handler.h"
#include "protocol/sysex_codec.h"
#include "tests/protocol/fake_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace dravo::test {

// Values no branch would write, so a test sees what a message left alone.
inline constexpr std::int32_t STATUS_BEFORE = 77;
inline constexpr std::uint8_t REPORTED_BEFORE = 0x11;

class ReplyHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.state.m_replyStatus = STATUS_BEFORE;
        window.state.m_reportedModel = REPORTED_BEFORE;
    }
    void TearDown() override
    {
        EXPECT_EQ(window.Queued(), 0u) << "every tick empties the queue";
        EXPECT_EQ(window.controlCalls, 0) << "the handler never touches a control";
    }

    void Tick() { OnPollTimer(window); }
    void Receive(std::span<const std::uint8_t> message)
    {
        window.Push(message);
        Tick();
    }
    // Takes the completion signal, as the worker's wait would.
    bool Raised() { return window.state.m_doneEvent.TryWait(); }

    FakeWindow window;
};

// F0 52 00 mm 60 04 30 00 00 l0 l1 <packed data> c0..c4 F7
inline Bytes ReadReply(std::span<const std::uint8_t> data, std::uint8_t model = 0x64)
{
    const auto length = static_cast<std::uint32_t>(data.size());
    Bytes m{0xF0,
            0x52,
            0x00,
            model,
            0x60,
            0x04,
            0x30,
            0x00,
            0x00,
            static_cast<std::uint8_t>(length & 0x7F),
            static_cast<std::uint8_t>((length >> 7) & 0x7F)};
    const std::size_t at = m.size();
    m.resize(at + PackedLength(length) + 5);
    Pack7in8(std::span(m).subspan(at), data);
    Encode7x5(SysExCrc32(data), std::span(m).subspan(at + PackedLength(length)).first<5>());
    m.push_back(0xF7);
    return m;
}

} // namespace dravo::test
