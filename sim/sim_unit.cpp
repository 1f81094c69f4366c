/*
 * A simulated flash unit that takes in the updater's SysEx messages, classifies each, applies the
 * first configured fault matching that kind and occurrence, and handles writes, erases and reads
 * against a byte vector of FLASH_SIZE. Receive is the entry point: it dispatches through Handle to
 * the per-kind handlers, each returning an Answer of reply bytes plus extra busy time, then
 * schedules the reply from m_busyUntil and m_lineFreeAt. Replies sit in an outbox ordered by due
 * time, which a host drains with NextDue and PopDue. Injections are sorted once and released as
 * the message count passes their thresholds.
 */
#include "sim/sim_unit.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"
#include "sim/message_kind.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dravo::sim {
namespace {

// Offsets of the numbers in the updater's messages.
constexpr std::size_t WRITE_ADDRESS_POS = 5;
constexpr std::size_t WRITE_LENGTH_POS = 10;
constexpr std::size_t WRITE_DATA_POS = 12;
// The data starts at 12, and the five checksum bytes plus F7 follow it, so 12 + 5 + 1 = 18 bytes
// surround the packed data.
constexpr std::size_t WRITE_FIXED_BYTES = 18; // header, checksum and F7 around the packed data
constexpr std::size_t ERASE_ADDRESS_POS = 5;
constexpr std::size_t ERASE_SIZE_POS = 10;
constexpr std::size_t READ_SPACE_POS = 5;
constexpr std::size_t READ_ADDRESS_POS = 6;
constexpr std::size_t READ_COUNT_POS = 11;
constexpr std::size_t SHORT_MESSAGE_LENGTH = 6; // F0 52 00 mm cmd F7
// The one read every unit serves: the boot region's version stamp.
constexpr std::uint32_t STAMP_READ_ADDRESS = 0x22FFC;
constexpr std::uint32_t STAMP_READ_COUNT = 4;

// Reads five bytes from pos, so callers check the message length before calling.
std::uint32_t NumberAt(std::span<const std::uint8_t> message, std::size_t pos)
{
    return Decode7x5(message.subspan(pos).first<5>());
}

// Summing in 64 bits keeps the sum from wrapping: address 0xFFFFFFFF with length 2 would wrap to 1
// in 32 bits and pass.
bool InsideFlash(std::uint32_t address, std::uint32_t length)
{
    return std::uint64_t{address} + length <= FLASH_SIZE;
}

// In a short last group the bits of missing bytes must be clear.
bool PaddingClear(std::span<const std::uint8_t> packed, std::uint32_t rawLength)
{
    // With `rest` raw bytes in the short last group, the low (PACK_GROUP_RAW - rest) bits of that
    // group's first packed byte must be zero.
    const std::uint32_t rest = rawLength % PACK_GROUP_RAW;
    if (rest == 0)
        return true;
    const std::uint8_t high = packed[(rawLength / PACK_GROUP_RAW) * PACK_GROUP_PACKED];
    const auto unused = static_cast<std::uint8_t>((1u << (PACK_GROUP_RAW - rest)) - 1u);
    return (high & unused) == 0;
}

// These kinds carry the model at byte 3, which Receive checks against the configured model.
bool IsManufacturerKind(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Acknowledgement:
    case MessageKind::ModeQuery:
    case MessageKind::Write:
    case MessageKind::Finish:
    case MessageKind::Erase:
    case MessageKind::ReadRequest:
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<std::uint8_t> IdentityRequestMessage()
{
    return {SYSEX_START, UNIVERSAL_NON_REALTIME, 0x00, GENERAL_INFORMATION, SUB_IDENTITY_REQUEST, SYSEX_END};
}

std::vector<std::uint8_t> UnitCommandMessage(std::uint8_t model, std::uint8_t command)
{
    return {SYSEX_START, MANUFACTURER_ID, 0x00, model, command, SYSEX_END};
}

// The stable sort keeps injections with equal thresholds in their configured order;
// QueueInjections(0) then releases those with afterMessage 0 at time 0, since no message has
// arrived yet.
CSimUnit::CSimUnit(UnitConfig config)
    : m_config(std::move(config))
    , m_flash(FLASH_SIZE, m_config.fill)
{
    std::stable_sort(m_config.injections.begin(), m_config.injections.end(),
                     [](const Injection& a, const Injection& b) { return a.afterMessage < b.afterMessage; });
    QueueInjections(0);
}

// Rounds up to whole milliseconds: 6 bytes at 3125 bytes/s is (6000 + 3124) / 3125 = 2 ms.
std::uint64_t CSimUnit::TransferMs(std::size_t bytes) const
{
    const std::uint64_t rate = m_config.timing.bytesPerSecond;
    if (rate == 0)
        return 0;
    return (std::uint64_t{bytes} * 1000 + rate - 1) / rate;
}

// Transfers share one outgoing line: a transfer starts once both it is ready and the line is free.
// For example, ready at 100 with the line busy until 105, 7 bytes at 3125 bytes/s take 3 ms, so
// they are due at 108.
void CSimUnit::Queue(std::uint64_t readyMs, std::vector<std::uint8_t> bytes)
{
    const std::uint64_t start = std::max(readyMs, m_lineFreeAt);
    const std::uint64_t due = start + TransferMs(bytes.size());
    m_lineFreeAt = due;
    // Keep the outbox ordered by due time; equal times stay in the order queued.
    InsertDue(due, std::move(bytes));
}

// Unlike Queue, this leaves m_lineFreeAt untouched, so what goes in here does not hold up later
// transfers on the line.
void CSimUnit::InsertDue(std::uint64_t due, std::vector<std::uint8_t> bytes)
{
    // Equal times stay in the order queued.
    const auto at = std::upper_bound(m_outbox.begin(), m_outbox.end(), due,
                                     [](std::uint64_t t, const Outgoing& o) { return t < o.dueMs; });
    m_outbox.insert(at, Outgoing{due, std::move(bytes)});
}

// Releases, in sorted order, every injection whose threshold the message count has reached; each
// waits its turn on the line through Queue.
void CSimUnit::QueueInjections(std::uint64_t nowMs)
{
    while (m_nextInjection < m_config.injections.size() &&
           m_config.injections[m_nextInjection].afterMessage <= m_messages) {
        Queue(nowMs, m_config.injections[m_nextInjection].bytes);
        ++m_nextInjection;
    }
}

// The outbox is kept sorted, so only the front can be due; its bytes are moved out into `out`.
bool CSimUnit::PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out)
{
    if (m_outbox.empty() || m_outbox.front().dueMs > nowMs)
        return false;
    out = std::move(m_outbox.front().bytes);
    m_outbox.pop_front();
    return true;
}

std::optional<std::uint64_t> CSimUnit::NextDue() const
{
    if (m_outbox.empty())
        return std::nullopt;
    return m_outbox.front().dueMs;
}

// A fault hits occurrences first through first + count - 1: with first 3 and count 2, occurrences
// 3 and 4 match, and 5 gives 5 - 3 = 2, which does not. The first matching fault in config order
// wins; checking occurrence >= first before subtracting keeps the unsigned difference from
// wrapping.
const Fault* CSimUnit::FaultFor(MessageKind kind) const
{
    const std::uint32_t occurrence = m_record.Count(kind);
    for (const Fault& fault : m_config.faults) {
        if (fault.kind == kind && occurrence >= fault.first &&
            (fault.count == 0 || occurrence - fault.first < fault.count))
            return &fault;
    }
    return nullptr;
}

void CSimUnit::ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs)
{
    // Each complete message the stream yields is handed to Receive, all with the same nowMs.
    m_stream.Feed(bytes, [&](std::span<const std::uint8_t> message) { Receive(message, nowMs); });
}

void CSimUnit::Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs)
{
    // Every message counts here, even malformed or unanswered ones. So with silentAfter 3, the
    // fourth message and each later one go unanswered and release no injections.
    ++m_messages;
    const MessageKind kind = ClassifyMessage(message);
    ++m_record.received[static_cast<std::size_t>(kind)];
    m_record.sequence.push_back(kind);
    m_record.arrivalMs.push_back(nowMs);
    if (m_config.silentAfter != 0 && m_messages > m_config.silentAfter) {
        ++m_record.unanswered;
        return;
    }
    // Injections are queued before this message's answer, so on the line they go out ahead of it.
    QueueInjections(nowMs);

    if (kind == MessageKind::Malformed || kind == MessageKind::Other)
        return; // nothing the unit could answer to
    if (IsManufacturerKind(kind) && message[3] != m_config.model) {
        ++m_record.wrongModel;
        return;
    }

    const Fault* fault = FaultFor(kind);
    // A lost message is still recorded, but it adds no busy time and gets no answer.
    if (fault != nullptr && fault->action == FaultAction::Lose)
        return;
    Answer answer;
    // A refused message never reaches Handle, so a refused write leaves the flash and the write
    // records alone.
    if (fault != nullptr && fault->action == FaultAction::Refuse)
        answer.bytes = fault->replacement.empty() ? StatusReply(fault->status) : fault->replacement;
    else
        answer = Handle(kind, message);

    // This answer bypasses m_busyUntil and the line, so it can overtake queued flash answers; it
    // applies only when no fault matched.
    if (m_config.identityAhead && kind == MessageKind::IdentityRequest && fault == nullptr) {
        // Answered by the USB side at once; the flash work queued goes on.
        if (!answer.bytes.empty()) {
            const std::uint64_t due = nowMs + m_config.timing.replyDelayMs + TransferMs(answer.bytes.size());
            InsertDue(due, std::move(answer.bytes));
        }
        return;
    }
    // Work is serialized. For example, with the unit busy until 200, a write arriving at 150 with
    // replyDelayMs 5 and writeMsPerChunk 10 keeps it busy until 215.
    const std::uint64_t start = std::max(nowMs, m_busyUntil);
    m_busyUntil = start + m_config.timing.replyDelayMs + answer.busyMs;
    if (fault != nullptr && fault->action == FaultAction::Stall)
        m_busyUntil += fault->delayMs;
    // A message without an answer, such as an acknowledgement or an ignored read, still takes up
    // busy time.
    if (answer.bytes.empty())
        return;

    if (fault == nullptr || fault->action == FaultAction::Refuse) {
        Queue(m_busyUntil, std::move(answer.bytes));
        return;
    }
    switch (fault->action) {
    case FaultAction::Drop:
        return;
    case FaultAction::CorruptChecksum:
        // The answer ends with five checksum bytes then F7, so size - 6 is the first checksum
        // byte. Answers other than read data go out unchanged.
        if (kind == MessageKind::ReadRequest && answer.bytes.size() > 6 && answer.bytes[4] == CMD_READ)
            answer.bytes[answer.bytes.size() - 6] ^= 0x01; // first checksum byte
        Queue(m_busyUntil, std::move(answer.bytes));
        return;
    case FaultAction::Delay: {
        // A late answer does not hold up the ones behind it.
        const std::uint64_t due = m_busyUntil + fault->delayMs + TransferMs(answer.bytes.size());
        InsertDue(due, std::move(answer.bytes));
        return;
    }
    case FaultAction::Replace:
        Queue(m_busyUntil, fault->replacement);
        return;
    case FaultAction::Duplicate: {
        Queue(m_busyUntil, answer.bytes);
        // The copy comes with the original, or some link cycles after it.
        const std::uint64_t due = m_lineFreeAt + fault->delayMs;
        InsertDue(due, std::move(answer.bytes));
        return;
    }
    // These faults act through busy time or inside HandleWrite; their answers go out as usual.
    case FaultAction::Stall:
    case FaultAction::WeakBit:
    case FaultAction::NotProgrammed:
    case FaultAction::Misplace:
        Queue(m_busyUntil, std::move(answer.bytes));
        return;
    case FaultAction::Refuse:
    case FaultAction::Lose:
        return;
    }
}

CSimUnit::Answer CSimUnit::Handle(MessageKind kind, std::span<const std::uint8_t> message)
{
    switch (kind) {
    case MessageKind::IdentityRequest:
        return HandleIdentityRequest(message);
    case MessageKind::IdentityReply:
        if (message.size() == IDENTITY_REPLY_LENGTH)
            m_record.identityReplies.push_back(message[6]);
        return {};
    case MessageKind::Acknowledgement:
        if (message.size() == ACKNOWLEDGEMENT_LENGTH)
            m_record.acks.push_back(message[5]);
        return {};
    case MessageKind::Write:
        return HandleWrite(message);
    case MessageKind::Erase:
        return HandleErase(message);
    case MessageKind::ReadRequest:
        return HandleRead(message);
    case MessageKind::ModeQuery:
    case MessageKind::Finish:
        return HandleShort(message);
    default:
        return {};
    }
}

std::vector<std::uint8_t> CSimUnit::StatusReply(std::uint8_t status) const
{
    return {SYSEX_START, MANUFACTURER_ID, 0x00, m_config.model, CMD_STATUS, status, SYSEX_END};
}

CSimUnit::Answer CSimUnit::HandleIdentityRequest(std::span<const std::uint8_t> message) const
{
    // A request of the wrong length gets no answer at all.
    if (message.size() != IDENTITY_REQUEST_LENGTH)
        return {};
    // Family code (model, 00), member 00 00, then the revision: the simulated unit's mark by default.
    const SoftwareRevision& r = m_config.revision;
    return {{SYSEX_START, UNIVERSAL_NON_REALTIME, 0x00, GENERAL_INFORMATION, SUB_IDENTITY_REPLY,
             m_config.identityManufacturer, m_config.model, 0x00, 0x00, 0x00, r[0], r[1], r[2], r[3], SYSEX_END},
            0};
}

// The mode query and the finish both confirm the update mode, nothing more.
CSimUnit::Answer CSimUnit::HandleShort(std::span<const std::uint8_t> message) const
{
    // The length is checked before the mode, so a badly sized message gets STATUS_BAD_FORMAT even
    // outside update mode.
    if (message.size() != SHORT_MESSAGE_LENGTH)
        return {StatusReply(STATUS_BAD_FORMAT), 0};
    if (!m_config.updateMode)
        return {StatusReply(STATUS_NOT_IN_UPDATE_MODE), 0};
    return {StatusReply(STATUS_OK), 0};
}

CSimUnit::Answer CSimUnit::HandleWrite(std::span<const std::uint8_t> message)
{
    // A refusal for mode is not added to the write records, while each later refusal is.
    if (!m_config.updateMode)
        return {StatusReply(STATUS_NOT_IN_UPDATE_MODE), 0};
    if (message.size() < WRITE_FIXED_BYTES) {
        m_record.writes.push_back({0, 0, STATUS_BAD_FORMAT});
        return {StatusReply(STATUS_BAD_FORMAT), 0};
    }
    const std::uint32_t address = NumberAt(message, WRITE_ADDRESS_POS);
    // The length is two 7-bit bytes, low byte first: 0x00 then 0x20 gives 0x20 << 7 = 4096.
    const std::uint32_t length = std::uint32_t{message[WRITE_LENGTH_POS]} | std::uint32_t{message[WRITE_LENGTH_POS + 1]}
                                                                                << 7;
    auto refuse = [&](std::uint8_t status) {
        m_record.writes.push_back({address, length, status});
        return Answer{StatusReply(status), 0};
    };
    if (length == 0 || length > MAX_TRANSFER)
        return refuse(STATUS_BAD_FORMAT);
    const std::uint32_t packedLength = PackedLength(length);
    // The message must be exactly the packed size of the declared length, so any extra or missing
    // byte is refused.
    if (message.size() != WRITE_FIXED_BYTES + packedLength)
        return refuse(STATUS_BAD_FORMAT);
    const auto packed = message.subspan(WRITE_DATA_POS, packedLength);
    if (!PaddingClear(packed, length))
        return refuse(STATUS_BAD_FORMAT);
    const std::span<std::uint8_t> data(m_scratch.data(), length);
    Unpack8to7(data, packed);
    // The checksum covers the unpacked bytes and is read from the five bytes after the packed
    // data.
    if (SysExCrc32(data) != NumberAt(message, WRITE_DATA_POS + packedLength))
        return refuse(STATUS_BAD_CHECKSUM);
    if (!InsideFlash(address, length))
        return refuse(STATUS_OUT_OF_RANGE);

    const Fault* fault = FaultFor(MessageKind::Write);
    // The address the chunk is programmed at; a misplaced one that would fall
    // outside the flash is lost instead, as the unit's bus would wrap or drop it.
    std::uint32_t target = address;
    bool program = fault == nullptr || fault->action != FaultAction::NotProgrammed;
    // A misplaced chunk that would land below zero or past the flash is not programmed, yet it is
    // still answered as stored.
    if (fault != nullptr && fault->action == FaultAction::Misplace) {
        const std::int64_t moved = std::int64_t{address} + fault->addressOffset;
        program = moved >= 0 && InsideFlash(static_cast<std::uint32_t>(moved), length);
        target = program ? static_cast<std::uint32_t>(moved) : address;
    }
    // NOR flash: programming can only clear bits.
    if (program) {
        std::uint8_t* cell = m_flash.data() + target;
        // AND-ing models NOR programming: cell 0xF0 written with 0x0F becomes 0x00, because no
        // write can set a bit again.
        for (const std::uint8_t b : data)
            *cell++ &= b;
    }
    if (fault != nullptr && fault->action == FaultAction::WeakBit) {
        // The first bit this chunk should have cleared did not program.
        for (std::uint32_t i = 0; i < length; ++i) {
            const auto cleared = static_cast<std::uint8_t>(~data[i]);
            if (cleared != 0) {
                // cleared & -cleared isolates the lowest set bit. For data 0xA0, cleared is 0x5F,
                // so bit 0x01 is set back.
                m_flash[address + i] |= static_cast<std::uint8_t>(cleared & -cleared);
                break;
            }
        }
    }
    // The record keeps the requested address, not where a misplaced chunk landed.
    m_record.writes.push_back({address, length, STATUS_OK});
    Answer answer{StatusReply(STATUS_OK), m_config.timing.writeMsPerChunk};
    // The done message replaces the status reply, but the write's busy time stays.
    if (m_config.doneReplyForWrite)
        answer.bytes = {SYSEX_START, MANUFACTURER_ID, 0x00, m_config.model, CMD_WRITE, SYSEX_END};
    return answer;
}

CSimUnit::Answer CSimUnit::HandleErase(std::span<const std::uint8_t> message)
{
    if (!m_config.updateMode)
        return {StatusReply(STATUS_NOT_IN_UPDATE_MODE), 0};
    if (message.size() != ERASE_LENGTH) {
        m_record.erases.push_back({0, 0, STATUS_BAD_FORMAT});
        return {StatusReply(STATUS_BAD_FORMAT), 0};
    }
    const std::uint32_t address = NumberAt(message, ERASE_ADDRESS_POS);
    const std::uint32_t size = NumberAt(message, ERASE_SIZE_POS);
    std::uint8_t status = STATUS_OK;
    // Alignment is checked before range, so an erase that is both unaligned and out of range
    // reports STATUS_UNALIGNED. An erase of 0x2000 at 0x1000 passes and costs 2 * eraseMsPer4K.
    if (size == 0 || address % SECTOR_SIZE != 0 || size % SECTOR_SIZE != 0)
        status = STATUS_UNALIGNED;
    else if (!InsideFlash(address, size))
        status = STATUS_OUT_OF_RANGE;
    m_record.erases.push_back({address, size, status});
    if (status != STATUS_OK)
        return {StatusReply(status), 0};

    std::fill_n(m_flash.begin() + address, size, std::uint8_t{0xFF});
    return {StatusReply(STATUS_OK), (size / SECTOR_SIZE) * m_config.timing.eraseMsPer4K};
}

CSimUnit::Answer CSimUnit::HandleRead(std::span<const std::uint8_t> message) const
{
    if (!m_config.updateMode)
        return {StatusReply(STATUS_NOT_IN_UPDATE_MODE), 0};
    // The order of checks matters: mode, format, length bound and range are tested before the read
    // policy, so stamp-only units still answer an out-of-range read with STATUS_OUT_OF_RANGE.
    if (message.size() != READ_REQUEST_LENGTH || message[READ_SPACE_POS] != READ_SPACE_FLASH)
        return {StatusReply(STATUS_BAD_FORMAT), 0};
    const std::uint32_t address = NumberAt(message, READ_ADDRESS_POS);
    const std::uint32_t count = NumberAt(message, READ_COUNT_POS);
    // maxReadLength is not clamped to MAX_TRANSFER, so a configured limit may exceed it.
    const std::uint32_t longest = m_config.maxReadLength != 0 ? m_config.maxReadLength : MAX_TRANSFER;
    if (count == 0 || count > longest)
        return {StatusReply(STATUS_BAD_FORMAT), 0};
    if (!InsideFlash(address, count))
        return {StatusReply(STATUS_OUT_OF_RANGE), 0};
    if (m_config.reads != ReadPolicy::All && (address != STAMP_READ_ADDRESS || count != STAMP_READ_COUNT))
        return m_config.reads == ReadPolicy::StampOnlyRefuse ? Answer{StatusReply(STATUS_BAD_FORMAT), 0} : Answer{};

    // F0 52 00 mm 60 04 30 00 00 l0 l1 <packed> c0..c4 F7
    const std::span<const std::uint8_t> data(m_flash.data() + address, count);
    const std::uint32_t packedLength = PackedLength(count);
    std::vector<std::uint8_t> reply{SYSEX_START,
                                    MANUFACTURER_ID,
                                    0x00,
                                    m_config.model,
                                    CMD_READ,
                                    READ_SUB_DATA,
                                    READ_SPACE_FLASH,
                                    0x00,
                                    0x00,
                                    static_cast<std::uint8_t>(count & 0x7Fu),
                                    static_cast<std::uint8_t>((count >> 7) & 0x7Fu)};
    const std::size_t dataPos = reply.size();
    // The 11 header bytes are followed by the packed data, five checksum bytes and F7.
    reply.resize(dataPos + packedLength + 5 + 1);
    Pack7in8(std::span(reply).subspan(dataPos, packedLength), data);
    // The checksum is taken over the raw flash bytes, not the packed ones.
    Encode7x5(SysExCrc32(data), std::span(reply).subspan(dataPos + packedLength).first<5>());
    reply.back() = SYSEX_END;
    return {std::move(reply), 0};
}

bool CSimUnit::Program(std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    // The size check comes first so the cast cannot truncate. Unlike a write, this copies the
    // bytes over the flash directly, ignoring update mode, faults and the clear-only rule.
    if (bytes.size() > FLASH_SIZE || !InsideFlash(address, static_cast<std::uint32_t>(bytes.size())))
        return false;
    std::copy(bytes.begin(), bytes.end(), m_flash.begin() + address);
    return true;
}

bool CSimUnit::DumpFlash(std::span<std::uint8_t> out) const
{
    // The buffer must match the flash size exactly, or nothing is copied.
    if (out.size() != m_flash.size())
        return false;
    std::copy(m_flash.begin(), m_flash.end(), out.begin());
    return true;
}

bool CSimUnit::DumpFlashToFile(const char* path) const
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    // The file is closed even after a short write; the result is true only if every byte was
    // written and the close succeeded.
    const bool written = std::fwrite(m_flash.data(), 1, m_flash.size(), file) == m_flash.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace dravo::sim
