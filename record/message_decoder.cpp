/*
 * Classifies one recorded SysEx message, sent or received, into a DecodedMessage. Framing is
 * checked first. Then the header bytes tell universal identity messages apart from the unit's own
 * commands, and each kind reads its fields. Sent messages are held to exact lengths, and received
 * ones are read more loosely. Write and read-data payloads are checked by recomputing the checksum
 * over their unpacked bytes, one group at a time.
 */
#include "record/message_decoder.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <algorithm>
#include <array>

namespace dravo::record {

namespace {

// Header and trailer of a write around its packed data: F0 52 00 mm 02 a0..a4 l0 l1 ... c0..c4 F7.
constexpr std::size_t WRITE_DATA_AT = 12;
// A read data reply: F0 52 xx mm 60 04 30 xx xx l0 l1 ... c0..c4 F7.
constexpr std::size_t READ_DATA_AT = 11;
constexpr std::size_t CHECKSUM_BYTES = 5;

// Well framed means F0 first, F7 last and every byte between them below 0x80.
bool WellFramed(std::span<const std::uint8_t> message)
{
    if (message.size() < 2 || message.front() != SYSEX_START || message.back() != SYSEX_END)
        return false;
    return std::all_of(message.begin() + 1, message.end() - 1, [](std::uint8_t b) { return b < 0x80; });
}

std::uint32_t Number7x5(std::span<const std::uint8_t> message, std::size_t at)
{
    // Callers check the message length first, so the five bytes starting at `at` exist.
    return Decode7x5(message.subspan(at).first<5>());
}

// The CRC of the raw bytes behind `packed`, one group at a time: no buffer for the whole chunk.
std::uint32_t RawChecksum(std::span<const std::uint8_t> packed)
{
    std::uint32_t crc = SYSEX_CRC_START;
    // Seven bytes hold whatever one packed group unpacks to; a final short group of r bytes yields
    // r - 1.
    std::array<std::uint8_t, PACK_GROUP_RAW> raw{};
    for (std::size_t at = 0; at < packed.size(); at += PACK_GROUP_PACKED) {
        const auto group = packed.subspan(at, std::min<std::size_t>(PACK_GROUP_PACKED, packed.size() - at));
        const std::uint32_t produced = Unpack8to7(raw, group);
        // Running the register on over each group gives the same value as one SysExCrc32 over all
        // the raw data.
        crc = SysExCrc32Update(crc, std::span(raw.data(), produced));
    }
    return crc;
}

// Length, packed data and checksum of a write or a read data reply whose raw length
// sits in the two bytes before `dataAt`; false when the message is not that long exactly.
bool DecodeData(std::span<const std::uint8_t> message, std::size_t dataAt, DecodedMessage& out)
{
    if (message.size() < dataAt + CHECKSUM_BYTES + 1)
        return false;
    // The length is two 7-bit bytes, low first. Example: l0 = 0x10 and l1 = 0x02 give 272 raw
    // bytes. That packs into 38 full groups (304 bytes) plus one group of 6 + 1, so 311 packed
    // bytes. A write, whose data starts at 12, must then be exactly 12 + 311 + 5 + 1 = 329 bytes
    // long.
    const std::uint32_t length = message[dataAt - 2] | static_cast<std::uint32_t>(message[dataAt - 1]) << 7;
    const std::size_t packed = PackedLength(length);
    if (message.size() != dataAt + packed + CHECKSUM_BYTES + 1)
        return false;
    out.count = length;
    out.checksum = Number7x5(message, dataAt + packed);
    // Count and checksum are filled in even when the checksum does not match; only the length
    // decides the return value.
    out.checksumOk = RawChecksum(message.subspan(dataAt, packed)) == *out.checksum;
    return true;
}

void DecodeUniversal(std::span<const std::uint8_t> message, Direction direction, DecodedMessage& out)
{
    out.kind = DecodedKind::Other;
    if (message.size() < 6 || message[3] != GENERAL_INFORMATION)
        return;
    if (message[4] == SUB_IDENTITY_REQUEST) {
        out.kind = DecodedKind::IdentityRequest;
        // Only a sent request is held to its exact length.
        out.badLength = direction == Direction::Sent && message.size() != IDENTITY_REQUEST_LENGTH;
    } else if (message[4] == SUB_IDENTITY_REPLY) {
        out.kind = DecodedKind::IdentityReply;
        // The model is read from byte 6 only when the message is at least eight bytes long.
        if (message.size() > 7)
            out.model = message[6];
        else
            out.badLength = true;
        if (direction == Direction::Sent && message.size() != IDENTITY_REPLY_LENGTH)
            out.badLength = true;
    }
}

void DecodeSent(std::span<const std::uint8_t> message, DecodedMessage& out)
{
    // Sets the kind even when the length is bad; fields are read only when the length is exact.
    auto exactly = [&](DecodedKind kind, std::size_t length) {
        out.kind = kind;
        out.badLength = message.size() != length;
        return !out.badLength;
    };
    switch (message[4]) {
    case CMD_STATUS:
        if (exactly(DecodedKind::Acknowledgement, ACKNOWLEDGEMENT_LENGTH))
            out.status = message[5];
        break;
    case CMD_MODE_QUERY:
        exactly(DecodedKind::ModeQuery, MODE_QUERY_LENGTH);
        break;
    case CMD_FINISH:
        exactly(DecodedKind::Finish, FINISH_LENGTH);
        break;
    case CMD_ERASE:
        if (exactly(DecodedKind::Erase, ERASE_LENGTH)) {
            out.address = Number7x5(message, 5);
            out.count = Number7x5(message, 10);
        }
        break;
    case CMD_READ:
        if (exactly(DecodedKind::ReadRequest, READ_REQUEST_LENGTH)) {
            // Here byte 5 comes before the address, so address and count start one byte later than
            // in an erase.
            out.address = Number7x5(message, 6);
            out.count = Number7x5(message, 11);
        }
        break;
    case CMD_WRITE:
        out.kind = DecodedKind::Write;
        // On a bad length the kind stays Write, and the address is read only once data and
        // checksum fit.
        out.badLength = !DecodeData(message, WRITE_DATA_AT, out);
        if (!out.badLength)
            out.address = Number7x5(message, 5);
        break;
    default:
        out.kind = DecodedKind::Other;
        break;
    }
}

void DecodeReceived(std::span<const std::uint8_t> message, DecodedMessage& out)
{
    switch (message[4]) {
    case CMD_STATUS:
        out.kind = DecodedKind::StatusReply;
        // Seven bytes are enough for the status at byte 5 before the F7.
        if (message.size() >= 7)
            out.status = message[5];
        else
            out.badLength = true;
        break;
    case CMD_WRITE:
        out.kind = DecodedKind::DoneReply;
        break;
    case CMD_MODE_QUERY:
    case CMD_IGNORED:
    case CMD_FINISH:
    case CMD_UNIT_05:
        out.kind = DecodedKind::UnitCommand;
        break;
    case CMD_READ:
        // Only a read reply with READ_SUB_DATA at byte 5 carries a payload to check; other read
        // replies stay Other.
        if (message.size() >= 7 && message[5] == READ_SUB_DATA) {
            out.kind = DecodedKind::ReadData;
            out.badLength = !DecodeData(message, READ_DATA_AT, out);
        } else {
            out.kind = DecodedKind::Other;
        }
        break;
    default:
        out.kind = DecodedKind::Other;
        break;
    }
}

// Indexed by DecodedKind's value, so this order must follow the enumerators; the static_assert
// checks only the count.
constexpr std::array<std::string_view, 14> KIND_NAMES{
    "identity-request", "identity-reply", "acknowledgement", "mode-query",   "write",     "finish", "erase",
    "read-request",     "status-reply",   "done-reply",      "unit-command", "read-data", "other",  "malformed"};
static_assert(KIND_NAMES.size() == static_cast<std::size_t>(DecodedKind::Malformed) + 1);

} // namespace

DecodedMessage DecodeMessage(Direction direction, std::span<const std::uint8_t> message)
{
    DecodedMessage out;
    if (!WellFramed(message))
        return out;
    out.kind = DecodedKind::Other;
    // Every decoder below reads message[4] without checking the length again.
    if (message.size() < 6)
        return out;
    if (message[1] == UNIVERSAL_NON_REALTIME) {
        DecodeUniversal(message, direction, out);
        return out;
    }
    if (message[1] != MANUFACTURER_ID)
        return out;
    // In the unit's own messages byte 3 is the model and byte 4 the command.
    out.model = message[3];
    out.command = message[4];
    if (direction == Direction::Sent)
        DecodeSent(message, out);
    else
        DecodeReceived(message, out);
    return out;
}

std::string_view KindName(DecodedKind kind)
{
    return KIND_NAMES[static_cast<std::size_t>(kind)];
}

std::optional<DecodedKind> KindFromName(std::string_view name)
{
    // Inverse of KindName: a name's position in KIND_NAMES is the enumerator's value, and an
    // unknown name gives nullopt.
    const auto found = std::find(KIND_NAMES.begin(), KIND_NAMES.end(), name);
    if (found == KIND_NAMES.end())
        return std::nullopt;
    return static_cast<DecodedKind>(found - KIND_NAMES.begin());
}

std::string_view DirectionName(Direction direction)
{
    return direction == Direction::Sent ? "sent" : "received";
}

} // namespace dravo::record
