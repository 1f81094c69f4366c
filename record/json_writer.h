// One JSON document written into a string, as every JSON the programs write
// is: objects and arrays nest, the writer places the commas, keys and string
// values are escaped as AppendJsonString does. No white space is added; the
// caller ends a line when it wants one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::record {

class CJsonWriter {
public:
    CJsonWriter& BeginObject();
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray();
    CJsonWriter& EndArray();
    // The key of the next value, inside an object.
    CJsonWriter& Key(std::string_view key);

    CJsonWriter& String(std::string_view text);
    CJsonWriter& Integer(std::int64_t value);
    CJsonWriter& Boolean(bool value);
    CJsonWriter& Null();
    // A number the caller has formatted ("12.5"); written as it is.
    CJsonWriter& Number(std::string_view formatted);
    // Bytes as a string of two lower-case hex digits each.
    CJsonWriter& Hex(std::span<const std::uint8_t> bytes);

    // What has been written so far.
    const std::string& Text() const { return m_text; }

private:
    // Before a value or a key: the comma after an earlier one at this level.
    void Separate();
    CJsonWriter& Open(char bracket);
    CJsonWriter& Close(char bracket);

    std::string m_text;
    std::vector<bool> m_first; // per open level: nothing written in it yet
    bool m_afterKey = false;   // the next value belongs to the key just written
};

} // namespace dravo::record
