#include "protocol/reply_handler.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <algorithm>
#include <array>

namespace dravo {
namespace {

// Offsets inside a read data reply: F0 52 xx mm 60 04 30 xx xx l0 l1 <packed> c0..c4 F7
constexpr std::size_t READ_LENGTH_POS = 9;
constexpr std::size_t READ_DATA_POS = 11;
constexpr std::size_t CHECKSUM_BYTES = 5;

constexpr int NO_BYTE = -1;

// Byte `i` of the message when it is there and is a data byte, else NO_BYTE.
// A status byte where a data byte is examined is almost always the F7 of a
// message that ended early, so the message is too short for that branch.
int DataByte(std::span<const std::uint8_t> m, std::size_t i)
{
    if (i >= m.size() || m[i] >= 0x80)
        return NO_BYTE;
    return m[i];
}

bool AllDataBytes(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

void SendAck(IUnitLink& link, std::span<std::uint8_t> send, std::uint8_t kk)
{
    const std::uint32_t length = BuildAcknowledgement(send, link.State().m_model.load(), kk);
    if (length != 0)
        (void)link.SendSysEx(send.data(), length); // a failed automatic answer is ignored
}

// Checksum of what `packed` unpacks to, without storing it anywhere yet.
std::uint32_t CrcOfUnpacked(std::span<const std::uint8_t> packed)
{
    constexpr std::size_t GROUPS = 8;
    std::array<std::uint8_t, GROUPS * PACK_GROUP_RAW> raw{};
    std::uint32_t crc = SYSEX_CRC_START;
    while (!packed.empty()) {
        // Whole groups per step, so group boundaries stay where the sender put them.
        const std::size_t take = std::min<std::size_t>(packed.size(), GROUPS * PACK_GROUP_PACKED);
        const std::uint32_t n = Unpack8to7(raw, packed.first(take));
        crc = SysExCrc32Update(crc, std::span<const std::uint8_t>(raw).first(n));
        packed = packed.subspan(take);
    }
    return crc;
}

// Stores the data of a read reply when it is complete, fits behind m_readCount
// and its checksum holds; otherwise stores nothing. True when it was stored,
// with where it went in `answer`.
bool StoreReadData(UpdateState& state, std::span<const std::uint8_t> m, Answer& answer)
{
    const int low = DataByte(m, READ_LENGTH_POS);
    const int high = DataByte(m, READ_LENGTH_POS + 1);
    if (low == NO_BYTE || high == NO_BYTE)
        return false;
    const std::uint32_t rawLength = static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 7;
    const std::uint32_t packedLength = PackedLength(rawLength);
    // m holds at least READ_DATA_POS bytes here, since byte 10 was read.
    if (m.size() - READ_DATA_POS < std::size_t{packedLength} + CHECKSUM_BYTES)
        return false; // declared length runs past the message
    const auto packed = m.subspan(READ_DATA_POS, packedLength);
    const auto checksum = m.subspan(READ_DATA_POS + packedLength).first<CHECKSUM_BYTES>();
    if (!AllDataBytes(packed) || !AllDataBytes(checksum))
        return false; // the message ended inside its data, or it is corrupt

    const std::int32_t count = state.m_readCount.load();
    if (count < 0 || static_cast<std::uint32_t>(count) > READ_BACK_SIZE ||
        rawLength > READ_BACK_SIZE - static_cast<std::uint32_t>(count))
        return false; // would pass the end of m_readBack

    // Checked before anything is written, so a bad reply leaves m_readBack untouched.
    if (CrcOfUnpacked(packed) != Decode7x5(checksum))
        return false;
    Unpack8to7(std::span<std::uint8_t>(state.m_readBack.get() + count, rawLength), packed);
    state.m_readCount.store(count + static_cast<std::int32_t>(rawLength));
    answer.dataOffset = static_cast<std::uint32_t>(count);
    answer.dataLength = rawLength;
    return true;
}

// The four revision bytes of an Identity Reply, when all are there as data bytes.
void StoreRevision(std::span<const std::uint8_t> m, SoftwareRevision& revision)
{
    SoftwareRevision found{};
    for (std::size_t i = 0; i < found.size(); ++i) {
        const int b = DataByte(m, IDENTITY_REVISION_POS + i);
        if (b == NO_BYTE)
            return;
        found[i] = static_cast<std::uint8_t>(b);
    }
    revision = found;
}

// Hands an answer to the worker: the exchange first, then the signal, so a
// woken worker finds it there.
void Deliver(UpdateState& state, const Answer& answer, std::uint64_t arrival)
{
    state.m_exchange.Offer(answer, arrival);
    state.m_doneEvent.Set();
}

void HandleManufacturer(IUnitLink& link, std::span<const std::uint8_t> m, std::span<std::uint8_t> send,
                        std::uint64_t arrival)
{
    UpdateState& state = link.State();
    if (DataByte(m, 3) != state.m_model.load())
        return;
    switch (DataByte(m, 4)) {
    case CMD_STATUS: {
        const int status = DataByte(m, 5);
        if (status == NO_BYTE)
            return;
        state.m_replyStatus.store(status);
        Deliver(state, Answer{AnswerKind::Status, status}, arrival);
        return;
    }
    case CMD_MODE_QUERY: // unit commands 01, 04, 05
    case CMD_FINISH:
    case CMD_UNIT_05:
        SendAck(link, send, ACK_ACCEPTED);
        return;
    case CMD_WRITE: // done reply
        state.m_replyStatus.store(REPLY_OK);
        Deliver(state, Answer{AnswerKind::Status, REPLY_OK}, arrival);
        return;
    case CMD_IGNORED:
    case NO_BYTE:
        return;
    case CMD_READ: {
        const int sub = DataByte(m, 5);
        if (sub == NO_BYTE)
            return; // too short to be told apart from anything else
        // A read reply without data answers a read with nothing delivered; it
        // leaves the last status as it was and is never taken for any other answer.
        Answer answer{AnswerKind::ReadData, REPLY_OK};
        if (sub == READ_SUB_DATA) {
            state.m_replyStatus.store(REPLY_PENDING);
            answer.status = REPLY_PENDING;
            if (DataByte(m, 6) == READ_SPACE_FLASH && StoreReadData(state, m, answer)) {
                state.m_replyStatus.store(REPLY_OK);
                answer.status = REPLY_OK;
            }
        }
        Deliver(state, answer, arrival);
        return;
    }
    default:
        SendAck(link, send, ACK_REFUSED);
        return;
    }
}

void HandleUniversal(IUnitLink& link, std::span<const std::uint8_t> m, std::span<std::uint8_t> send,
                     std::uint64_t arrival)
{
    UpdateState& state = link.State();
    if (DataByte(m, 3) != GENERAL_INFORMATION)
        return;
    switch (DataByte(m, 4)) {
    case NO_BYTE:
        return;
    case SUB_IDENTITY_REQUEST: {
        const std::uint32_t length = BuildIdentityReply(send, state.m_acceptedModel.load());
        if (length != 0)
            (void)link.SendSysEx(send.data(), length); // a failed automatic answer is ignored
        return;
    }
    case SUB_IDENTITY_REPLY: {
        const int family = DataByte(m, 6);
        if (family == NO_BYTE)
            return;
        state.m_replyStatus.store(REPLY_OK);
        state.m_reportedModel.store(static_cast<std::uint8_t>(family));
        Answer answer{AnswerKind::Identity, REPLY_OK};
        answer.model = static_cast<std::uint8_t>(family);
        StoreRevision(m, answer.revision);
        Deliver(state, answer, arrival);
        return;
    }
    default:
        SendAck(link, send, ACK_REFUSED);
        return;
    }
}

} // namespace

void HandleReply(IUnitLink& link, std::span<const std::uint8_t> message, std::span<std::uint8_t> send,
                 std::uint64_t arrival)
{
    if (message.size() < 2 || message[0] != SYSEX_START)
        return;
    if (message[1] == MANUFACTURER_ID)
        HandleManufacturer(link, message, send, arrival);
    else if (message[1] == UNIVERSAL_NON_REALTIME)
        HandleUniversal(link, message, send, arrival);
}

void OnPollTimer(IUnitLink& link)
{
    // Ticks never overlap, so one buffer per timer thread is enough; the worker has its own.
    thread_local SendBuffer send;
    for (;;) {
        const std::span<const std::uint8_t> message = link.Front();
        if (message.empty())
            return;
        HandleReply(link, message, send, link.FrontArrival());
        link.PopFront();
    }
}

} // namespace dravo
