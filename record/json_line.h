// The little JSON a record needs: one flat object per line, with string,
// integer, true/false and null values. Written by hand so a record reads back
// exactly as written; nested objects and arrays are refused, not skipped.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::record {

// `text` as a JSON string, quotes included; control characters, quote and
// backslash escaped. Other bytes go out as they are (the texts are UTF-8).
void AppendJsonString(std::string& out, std::string_view text);
// Two lower-case hex digits per byte.
void AppendHex(std::string& out, std::span<const std::uint8_t> bytes);
// Inverse of AppendHex (either case); false, leaving `out` empty, on an odd
// length or a character that is not a hex digit.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>& out);

struct JsonValue {
    enum class Type : std::uint8_t { String, Integer, Boolean, Null };
    Type type = Type::Null;
    std::string text;
    std::int64_t integer = 0;
    bool boolean = false;
};
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

// One object, with nothing but white space around it. False with a reason in
// `error` when the line is not such an object or names a key twice.
bool ParseJsonObject(std::string_view line, JsonObject& out, std::string& error);

} // namespace dravo::record
