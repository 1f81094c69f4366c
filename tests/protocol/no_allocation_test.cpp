// The codec, the builders and the reply handler run per chunk and on the timer
// thread; none of them may touch the heap. This executable replaces the global
// operator new to count, so it stays apart from the other protocol tests.
#include "protocol/messages.h"
#include "protocol/reply_handler.h"
#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<std::size_t> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace dravo {
namespace {

// Counts the allocations made while `f` runs.
template <typename F>
std::size_t AllocationsDuring(F&& f)
{
    const std::size_t before = g_allocations.load();
    f();
    return g_allocations.load() - before;
}

TEST(NoAllocation, CounterSeesAnAllocation)
{
    // Proves the replacement is in effect, or every other test here would pass vacuously.
    EXPECT_GE(AllocationsDuring([] {
                  std::vector<int> v(100);
                  (void)v;
              }),
              1u);
}

TEST(NoAllocation, CodecAndBuilders)
{
    static SendBuffer out;
    static std::array<std::uint8_t, CHUNK_SIZE> chunk;
    static std::array<std::uint8_t, CHUNK_SIZE> back;
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<std::uint8_t>(i * 37);

    std::uint32_t packed = 0;
    const std::size_t count = AllocationsDuring([&] {
        packed = Pack7in8(out, chunk);
        Unpack8to7(back, std::span(out).first(packed));
        (void)SysExCrc32(chunk);
        BuildWrite(out, 0x64, 0x10000, chunk);
        BuildErase(out, 0x64, 0x3FC000, 0x4000);
        BuildReadRequest(out, 0x64, 0x22FFC, 4);
        BuildIdentityReply(out, 0x62);
        BuildAcknowledgement(out, 0x64, 1);
    });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(packed, 4682u);
    EXPECT_EQ(back, chunk);
}

// A link with one fixed message and nothing that allocates.
class StaticWindow final : public IUnitLink {
public:
    explicit StaticWindow(std::span<const std::uint8_t> message)
        : m_message(message)
    {
    }
    int SendSysEx(const std::uint8_t*, std::uint32_t length) override
    {
        lastSent = length;
        return 0;
    }
    UpdateState& State() override { return state; }
    std::span<const std::uint8_t> Front() override { return m_pending ? m_message : std::span<const std::uint8_t>{}; }
    void PopFront() override { m_pending = false; }
    std::uint64_t FrontArrival() override { return m_pending ? m_arrival : 0; }
    std::uint64_t ArrivalCount() override { return m_arrival; }
    void Rearm()
    {
        m_pending = true;
        ++m_arrival;
    }

    UpdateState state;
    std::uint32_t lastSent = 0;

private:
    std::span<const std::uint8_t> m_message;
    bool m_pending = true;
    std::uint64_t m_arrival = 1;
};

TEST(NoAllocation, ReplyHandlerTick)
{
    // A good read data reply of "1.00" and a unit command that is answered.
    const std::array<std::uint8_t, 22> readReply{0xF0, 0x52, 0x00, 0x64, 0x60, 0x04, 0x30, 0x00, 0x00, 0x04, 0x00,
                                                 0x00, 0x31, 0x2E, 0x30, 0x30, 0x12, 0x25, 0x03, 0x6B, 0x05, 0xF7};
    const std::array<std::uint8_t, 6> unitCommand{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};

    StaticWindow readWindow(readReply);
    StaticWindow commandWindow(unitCommand);
    OnPollTimer(commandWindow); // the timer thread's first tick may set up its buffer
    commandWindow.Rearm();
    const std::size_t count = AllocationsDuring([&] {
        OnPollTimer(readWindow);
        OnPollTimer(commandWindow);
    });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(readWindow.state.m_readCount.load(), 4);
    EXPECT_EQ(commandWindow.lastSent, ACKNOWLEDGEMENT_LENGTH);
}

} // namespace
} // namespace dravo
