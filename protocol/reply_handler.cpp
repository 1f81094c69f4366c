#include "protocol/reply_handler.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

namespace dravo {
namespace {

// Offsets inside a read data reply: F0 52 xx mm 60 04 30 xx xx l0 l1 <packed> c0..c4 F7
constexpr std::size_t READ_LENGTH_POS = 9;
constexpr std::size_t READ_DATA_POS = 11;

void SendAck(IUpdateWindow& window, std::span<std::uint8_t> send, std::uint8_t kk)
{
    const std::uint32_t length = BuildAcknowledgement(send, window.State().m_model.load(), kk);
    if (length != 0)
        (void)window.SendSysEx(send.data(), length); // a failed automatic answer is ignored
}

// Stores the data of a read reply when it fits and its checksum holds.
// Returns true when it was stored.
bool StoreReadData(UpdateState& state, std::span<const std::uint8_t> m)
{
    if (m.size() <= READ_DATA_POS)
        return false;
    const std::uint32_t rawLength = std::uint32_t{m[READ_LENGTH_POS]} | std::uint32_t{m[READ_LENGTH_POS + 1]} << 7;
    const std::uint32_t packedLength = PackedLength(rawLength);
    if (m.size() < READ_DATA_POS + packedLength + 5)
        return false; // declared length runs past the message
    const std::int32_t count = state.m_readCount.load();
    if (count < 0 || static_cast<std::uint32_t>(count) > READ_BACK_SIZE ||
        rawLength > READ_BACK_SIZE - static_cast<std::uint32_t>(count))
        return false; // would pass the end of m_readBack

    std::span<std::uint8_t> dest(state.m_readBack.get() + count, rawLength);
    Unpack8to7(dest, m.subspan(READ_DATA_POS, packedLength));
    const std::uint32_t expected = Decode7x5(m.subspan(READ_DATA_POS + packedLength).first<5>());
    if (SysExCrc32(dest) != expected)
        return false;
    state.m_readCount.store(count + static_cast<std::int32_t>(rawLength));
    return true;
}

void HandleManufacturer(IUpdateWindow& window, std::span<const std::uint8_t> m, std::span<std::uint8_t> send)
{
    UpdateState& state = window.State();
    if (m.size() < 5 || m[3] != state.m_model.load())
        return;
    switch (m[4]) {
    case CMD_STATUS:
        if (m.size() < 6)
            return;
        state.m_replyStatus.store(m[5]);
        state.m_doneEvent.Set();
        return;
    case CMD_MODE_QUERY: // unit commands 01, 04, 05
    case CMD_FINISH:
    case CMD_UNIT_05:
        SendAck(window, send, ACK_ACCEPTED);
        return;
    case CMD_WRITE: // done reply
        state.m_replyStatus.store(REPLY_OK);
        state.m_doneEvent.Set();
        return;
    case CMD_IGNORED:
        return;
    case CMD_READ:
        if (m.size() < 6)
            return;
        if (m[5] == READ_SUB_DATA) {
            state.m_replyStatus.store(REPLY_PENDING);
            if (m.size() > 6 && m[6] == READ_SPACE_FLASH && StoreReadData(state, m))
                state.m_replyStatus.store(REPLY_OK);
        }
        state.m_doneEvent.Set();
        return;
    default:
        SendAck(window, send, ACK_REFUSED);
        return;
    }
}

void HandleUniversal(IUpdateWindow& window, std::span<const std::uint8_t> m, std::span<std::uint8_t> send)
{
    UpdateState& state = window.State();
    if (m.size() < 5 || m[3] != GENERAL_INFORMATION)
        return;
    switch (m[4]) {
    case SUB_IDENTITY_REQUEST: {
        const std::uint32_t length = BuildIdentityReply(send, state.m_acceptedModel.load());
        if (length != 0)
            (void)window.SendSysEx(send.data(), length);
        return;
    }
    case SUB_IDENTITY_REPLY:
        if (m.size() < 7)
            return;
        state.m_replyStatus.store(REPLY_OK);
        state.m_reportedModel.store(m[6]);
        state.m_doneEvent.Set();
        return;
    default:
        SendAck(window, send, ACK_REFUSED);
        return;
    }
}

} // namespace

void HandleReply(IUpdateWindow& window, std::span<const std::uint8_t> message, std::span<std::uint8_t> send)
{
    if (message.size() < 2 || message[0] != SYSEX_START)
        return;
    if (message[1] == MANUFACTURER_ID)
        HandleManufacturer(window, message, send);
    else if (message[1] == UNIVERSAL_NON_REALTIME)
        HandleUniversal(window, message, send);
}

void OnPollTimer(IUpdateWindow& window)
{
    // Ticks never overlap, so one buffer per timer thread is enough; the worker has its own.
    thread_local SendBuffer send;
    for (;;) {
        const std::span<const std::uint8_t> message = window.Front();
        if (message.empty())
            return;
        HandleReply(window, message, send);
        window.PopFront();
    }
}

} // namespace dravo
