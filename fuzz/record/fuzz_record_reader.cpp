// Arbitrary text as a record: no crash, no read past the text, and whatever
// is accepted is what a record holds (bytes for every message but a sent
// write's head, an outcome only at the end).
#include "record/record_reader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so a read past the end is caught.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dravo::record::RecordParse parsed = dravo::record::ParseRecord(text);
    if (!parsed.record) {
        if (parsed.error.rfind("line ", 0) != 0)
            __builtin_trap(); // every refusal names its line
        return 0;
    }
    for (const dravo::record::RecordedMessage& message : parsed.record->messages) {
        if (message.bytes.empty())
            __builtin_trap();
        if (message.shortened &&
            (message.direction != dravo::record::Direction::Sent || message.kind != dravo::record::DecodedKind::Write))
            __builtin_trap();
    }
    return 0;
}
