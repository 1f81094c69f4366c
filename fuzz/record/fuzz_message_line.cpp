// Arbitrary bytes as a message from or to the unit: decoding reads only inside
// it, and its record line reads back with the same bytes (or, for a sent write,
// its header).
#include "record/message_record.h"
#include "record/record_reader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace dravo::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0; // a record never holds an empty message
    const std::vector<std::uint8_t> message(data, data + size);
    for (const Direction direction : {Direction::Sent, Direction::Received}) {
        const DecodedMessage decoded = DecodeMessage(direction, message);
        const RecordParse parsed = ParseRecord(FormatMessageLine(1, direction, message));
        if (!parsed.record || parsed.record->messages.size() != 1)
            __builtin_trap();
        const RecordedMessage& back = parsed.record->messages.front();
        if (back.kind != decoded.kind || back.direction != direction)
            __builtin_trap();
        if (back.shortened) {
            if (back.bytes.size() != 12 || !std::equal(back.bytes.begin(), back.bytes.end(), message.begin()))
                __builtin_trap();
        } else if (back.bytes != message) {
            __builtin_trap();
        }
    }
    return 0;
}
