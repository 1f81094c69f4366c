/*
 * Sorts a received message by its header bytes alone. IsWellFramed first checks the F0 ... F7
 * framing. ClassifyMessage then uses byte 1 to choose between universal identity messages, told
 * apart by bytes 3 and 4, and the manufacturer's commands, told apart by byte 4.
 */
#include "sim/message_kind.h"

#include "protocol/messages.h"

#include <algorithm>

namespace dravo::sim {

bool IsWellFramed(std::span<const std::uint8_t> message)
{
    // At least 2 bytes means front and back are different bytes, so "F0 F7" with nothing between
    // them counts as well framed.
    if (message.size() < 2 || message.front() != SYSEX_START || message.back() != SYSEX_END)
        return false;
    const auto inner = message.subspan(1, message.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](std::uint8_t b) { return b < 0x80; });
}

MessageKind ClassifyMessage(std::span<const std::uint8_t> message)
{
    if (!IsWellFramed(message))
        return MessageKind::Malformed;
    // Reading byte 4 with F7 after it needs at least 6 bytes. A well-framed but shorter message is
    // Other, not Malformed.
    if (message.size() < 6)
        return MessageKind::Other;
    if (message[1] == UNIVERSAL_NON_REALTIME) {
        if (message[3] != GENERAL_INFORMATION)
            return MessageKind::Other;
        if (message[4] == SUB_IDENTITY_REQUEST)
            return MessageKind::IdentityRequest;
        if (message[4] == SUB_IDENTITY_REPLY)
            return MessageKind::IdentityReply;
        return MessageKind::Other;
    }
    if (message[1] != MANUFACTURER_ID)
        return MessageKind::Other;
    switch (message[4]) {
    case CMD_STATUS:
        return MessageKind::Acknowledgement;
    case CMD_MODE_QUERY:
        return MessageKind::ModeQuery;
    case CMD_WRITE:
        return MessageKind::Write;
    case CMD_FINISH:
        return MessageKind::Finish;
    case CMD_ERASE:
        return MessageKind::Erase;
    case CMD_READ:
        return MessageKind::ReadRequest;
    default:
        return MessageKind::Other;
    }
}

} // namespace dravo::sim
