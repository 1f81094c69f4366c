/*
 * Parses a record's text back into its messages and an optional outcome, and refuses the whole
 * text at the first line that does not fit. ParseRecord splits the text on newlines and parses
 * each line as a JSON object. A line with an "outcome" key goes to ReadOutcome, and any other line
 * goes to ReadMessage. Find gives these readers only keys whose value has the expected JSON type.
 * ReadRecordFile loads a file whole and hands its text to ParseRecord.
 */
#include "record/record_reader.h"

#include "record/json_line.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dravo::record {

namespace {

// Returns null both when the key is missing and when its value has another type, so callers treat
// a wrongly typed field as absent.
const JsonValue* Find(const JsonObject& object, std::string_view key, JsonValue::Type type)
{
    const auto found = object.find(key);
    if (found == object.end() || found->second.type != type)
        return nullptr;
    return &found->second;
}

bool ReadTime(const JsonObject& object, std::uint64_t& ms, std::string& error)
{
    const JsonValue* value = Find(object, "ms", JsonValue::Type::Integer);
    // A negative ms is refused rather than cast, because casting -1 to uint64 would give a huge
    // time.
    if (value == nullptr || value->integer < 0) {
        error = "no \"ms\" with a time of 0 or more";
        return false;
    }
    ms = static_cast<std::uint64_t>(value->integer);
    return true;
}

// Written as 8 hex digits, the carried checksum's value.
bool ReadChecksum(const JsonObject& object, RecordedMessage& out, std::string& error)
{
    // A missing checksum is allowed and leaves out.checksum empty, but a checksum that is present
    // must be valid.
    if (!object.contains("checksum"))
        return true;
    const JsonValue* text = Find(object, "checksum", JsonValue::Type::String);
    std::vector<std::uint8_t> bytes;
    if (text == nullptr || text->text.size() != 8 || !ParseHex(text->text, bytes)) {
        error = "a write's \"checksum\" is not 8 hex digits";
        return false;
    }
    // The eight digits give the four bytes read here, high byte first, so "00001a2b" becomes
    // 0x00001A2B, matching how the writer prints it with %08x.
    out.checksum = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
                   bytes[3];
    return true;
}

bool ReadMessage(const JsonObject& object, RecordedMessage& out, std::string& error)
{
    if (!ReadTime(object, out.ms, error))
        return false;
    const JsonValue* direction = Find(object, "dir", JsonValue::Type::String);
    if (direction == nullptr || (direction->text != "sent" && direction->text != "received")) {
        error = "\"dir\" is not \"sent\" or \"received\"";
        return false;
    }
    out.direction = direction->text == "sent" ? Direction::Sent : Direction::Received;
    const JsonValue* kindName = Find(object, "kind", JsonValue::Type::String);
    // A missing or non-string "kind" and an unknown name both end as nullopt, and both get the
    // same refusal.
    const std::optional<DecodedKind> kind = kindName ? KindFromName(kindName->text) : std::nullopt;
    if (!kind) {
        error = "no \"kind\" of a known name";
        return false;
    }
    out.kind = *kind;
    const JsonValue* bytes = Find(object, "bytes", JsonValue::Type::String);
    const JsonValue* head = Find(object, "head", JsonValue::Type::String);
    // A line counts as shortened only when it has "head" and no "bytes". A line that has both is
    // refused just below.
    out.shortened = bytes == nullptr && head != nullptr;
    if (out.shortened && (out.direction != Direction::Sent || out.kind != DecodedKind::Write)) {
        error = "only a sent write is recorded by its \"head\"";
        return false;
    }
    const JsonValue* hex = out.shortened ? head : bytes;
    if (hex == nullptr || (bytes != nullptr && head != nullptr)) {
        error = "a message needs its \"bytes\" (or a sent write its \"head\")";
        return false;
    }
    // An empty hex text is refused as well, so every recorded message has at least one byte.
    if (hex->text.empty() || !ParseHex(hex->text, out.bytes)) {
        error = "the message's bytes are not pairs of hex digits";
        return false;
    }
    // Only a shortened write's checksum is read. On a full message a "checksum" key is ignored.
    return !out.shortened || ReadChecksum(object, out, error);
}

bool ReadOutcome(const JsonObject& object, RecordedOutcome& out, std::string& error)
{
    if (!ReadTime(object, out.ms, error))
        return false;
    const JsonValue* outcome = Find(object, "outcome", JsonValue::Type::String);
    const JsonValue* text = Find(object, "error", JsonValue::Type::String);
    // "error" must be present but may be empty text, while "outcome" must not be empty.
    if (outcome == nullptr || outcome->text.empty() || text == nullptr) {
        error = "the last line needs an \"outcome\" and an \"error\" text";
        return false;
    }
    out.outcome = outcome->text;
    out.error = text->text;
    return true;
}

} // namespace

RecordParse ParseRecord(std::string_view text)
{
    Record record;
    std::size_t number = 0;
    // refuse names the line being read, counting from 1, and returns no record at all, so the
    // messages already parsed are dropped.
    auto refuse = [&number](const std::string& reason) {
        return RecordParse{std::nullopt, "line " + std::to_string(number) + ": " + reason};
    };
    while (!text.empty()) {
        ++number;
        // The last line may lack its newline: npos makes the line the rest of the text, and
        // remove_prefix then empties it. "a\nb" gives the lines "a" and "b", and "a\n" gives only
        // "a", with no empty line after it.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // This check runs at the start of the next line, so the outcome must be the last line, and
        // text that ends right after it passes.
        if (record.outcome)
            return refuse("a line follows the outcome line");
        JsonObject object;
        std::string error;
        if (!ParseJsonObject(line, object, error))
            return refuse(error);
        // Any object with an "outcome" key is taken as the outcome line, whatever else it holds.
        if (object.contains("outcome")) {
            RecordedOutcome outcome;
            if (!ReadOutcome(object, outcome, error))
                return refuse(error);
            record.outcome = std::move(outcome);
            continue;
        }
        RecordedMessage message;
        if (!ReadMessage(object, message, error))
            return refuse(error);
        record.messages.push_back(std::move(message));
    }
    return RecordParse{std::move(record), {}};
}

RecordParse ReadRecordFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return RecordParse{std::nullopt, "cannot read " + path + ": " + std::strerror(errno)};
    std::ostringstream text;
    text << file.rdbuf();
    // bad() catches a read failure after the file opened. An empty file reads as empty text and
    // parses as a record with no messages and no outcome.
    if (file.bad())
        return RecordParse{std::nullopt, "cannot read " + path};
    return ParseRecord(text.str());
}

} // namespace dravo::record
