// What one message to or from the unit is, taken apart for a person to read:
// its kind and the numbers it carries. Pure: reads only inside the message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dravo::record {

enum class Direction : std::uint8_t { Sent, Received };

enum class DecodedKind : std::uint8_t {
    IdentityRequest,
    IdentityReply,
    Acknowledgement, // updater -> unit, kk in `status`
    ModeQuery,
    Write,
    Finish,
    Erase,
    ReadRequest,
    StatusReply, // unit -> updater, ss in `status`
    DoneReply,
    UnitCommand, // unit -> updater, 01, 03, 04 or 05 in `command`
    ReadData,
    Other,     // well framed, not a message of the protocol
    Malformed, // not F0 ... F7 with data bytes below 0x80 in between
};

struct DecodedMessage {
    DecodedKind kind = DecodedKind::Malformed;
    // The kind is known from its header, but the message is too short or too
    // long for its layout: the numbers below that need the missing bytes stay empty.
    bool badLength = false;
    std::optional<std::uint8_t> model;   // byte 3 of a manufacturer message; byte 6 of an Identity Reply
    std::optional<std::uint8_t> command; // byte 4 of a manufacturer message
    std::optional<std::uint8_t> status;
    std::optional<std::uint32_t> address;
    std::optional<std::uint32_t> count;    // erase size, read count, raw length of a write or read data
    std::optional<std::uint32_t> checksum; // as the message carries it
    std::optional<bool> checksumOk;        // the carried checksum matches the data
};

DecodedMessage DecodeMessage(Direction direction, std::span<const std::uint8_t> message);

// Lower-case names with dashes, as a record writes them ("identity-request").
std::string_view KindName(DecodedKind kind);
std::optional<DecodedKind> KindFromName(std::string_view name);
std::string_view DirectionName(Direction direction);

} // namespace dravo::record
