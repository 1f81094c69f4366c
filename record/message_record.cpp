/*
 * Turns each message to or from the unit into one JSON line in a file, and ends the file with one
 * outcome line. FormatMessageLine decodes the message and writes only the fields the decoder
 * filled, while FormatOutcomeLine writes how the update ended, with the proof when one is given.
 * CMessageRecord owns the file. Sent and Received both go through Message, which stamps the time
 * and writes under one mutex. Finish writes the last line and closes the file, and from then on
 * every call writes nothing.
 */
#include "record/message_record.h"

#include "record/json_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace dravo::record {

namespace {

// Header of a write up to its packed data.
constexpr std::size_t WRITE_HEAD = 12;

// A key is written only when the decoder filled its value, so a line has no key for an empty
// number. Every number goes out as a signed 64-bit integer, which holds each uint8 and uint32
// field.
template <typename T>
void Number(CJsonWriter& line, std::string_view key, const std::optional<T>& value)
{
    if (value)
        line.Key(key).Integer(static_cast<std::int64_t>(*value));
}

} // namespace

RecordClock SteadyRecordClock()
{
    // The start is captured once, when the clock is made, so the first reading is about 0 and each
    // later reading counts milliseconds from then. A steady clock never goes back, even when the
    // wall clock is changed.
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    };
}

std::string FormatMessageLine(std::uint64_t ms, Direction direction, std::span<const std::uint8_t> message)
{
    const DecodedMessage decoded = DecodeMessage(direction, message);
    CJsonWriter line;
    line.BeginObject().Key("ms").Integer(static_cast<std::int64_t>(ms));
    line.Key("dir").String(DirectionName(direction));
    line.Key("kind").String(KindName(decoded.kind));
    if (decoded.badLength)
        line.Key("bad_length").Boolean(true);
    Number(line, "model", decoded.model);
    Number(line, "command", decoded.command);
    Number(line, "status", decoded.status);
    Number(line, "address", decoded.address);
    Number(line, "count", decoded.count);
    if (decoded.checksum) {
        char hex[9];
        // Nine bytes hold eight hex digits and the terminator. A checksum of 0x1A2B goes out as
        // "00001a2b", and the reader takes only exactly 8 digits.
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(*decoded.checksum));
        line.Key("checksum").String(hex);
    }
    if (decoded.checksumOk)
        line.Key("checksum_ok").Boolean(*decoded.checksumOk);
    // The length is the message's full size even when only the head follows, so a shortened write
    // still shows how long it was.
    line.Key("length").Integer(static_cast<std::int64_t>(message.size()));
    // A write's data is the image itself: only its header goes into the record.
    const bool shorten = direction == Direction::Sent && decoded.kind == DecodedKind::Write && !decoded.badLength;
    // A Write flagged badLength keeps its full bytes under "bytes". first(WRITE_HEAD) is taken
    // only from a write the decoder did not flag, and it needs at least WRITE_HEAD bytes.
    line.Key(shorten ? "head" : "bytes").Hex(shorten ? message.first(WRITE_HEAD) : message);
    line.EndObject();
    return line.Text();
}

std::string FormatOutcomeLine(std::uint64_t ms, std::string_view outcome, std::string_view errorText,
                              const OutcomeProof* proof)
{
    CJsonWriter line;
    line.BeginObject().Key("ms").Integer(static_cast<std::int64_t>(ms));
    line.Key("outcome").String(outcome);
    line.Key("error").String(errorText);
    if (proof != nullptr) {
        line.Key("checkpoints").String(proof->checkpoints);
        line.Key("checkpointCount").Integer(proof->checkpointCount);
        line.Key("rewrittenChunks").Integer(proof->rewrittenChunks);
        line.Key("verified").Boolean(proof->verified);
        line.Key("readBack").String(proof->readBack);
        if (proof->bootRewrittenAfterReadBack)
            line.Key("bootRewrittenAfterReadBack").Boolean(true);
    }
    line.EndObject();
    return line.Text();
}

std::unique_ptr<CMessageRecord> CMessageRecord::Open(const std::string& path, std::string& error, RecordClock clock)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so Open is the only way to get a record, and every
    // CMessageRecord starts with an open file.
    return std::unique_ptr<CMessageRecord>(new CMessageRecord(file, std::move(clock)));
}

CMessageRecord::CMessageRecord(std::FILE* file, RecordClock clock)
    : m_file(file)
    , m_clock(std::move(clock))
{
}

CMessageRecord::~CMessageRecord()
{
    // Finish sets m_file to null after closing it, so this closes only a file that Finish never
    // reached.
    if (m_file != nullptr)
        std::fclose(m_file);
}

void CMessageRecord::Sent(std::span<const std::uint8_t> message)
{
    Message(Direction::Sent, message);
}

void CMessageRecord::Received(std::span<const std::uint8_t> message)
{
    Message(Direction::Received, message);
}

void CMessageRecord::Message(Direction direction, std::span<const std::uint8_t> message)
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    // The time is taken under the lock, so the times of the lines never go back.
    WriteLocked(FormatMessageLine(m_clock(), direction, message));
}

bool CMessageRecord::Finish(std::string_view outcome, std::string_view errorText, const OutcomeProof* proof)
{
    std::lock_guard lock(m_mutex);
    // A second Finish writes nothing and reports the same result as the first.
    if (m_finished)
        return !m_failed;
    WriteLocked(FormatOutcomeLine(m_clock(), outcome, errorText, proof));
    m_finished = true;
    // The record counts as finished and m_file is cleared even when fclose fails. The result joins
    // write failures and the close failure into one flag.
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

void CMessageRecord::WriteLocked(const std::string& line)
{
    // A failing step marks the record failed, but later lines are still tried. The failure shows
    // only in what Finish returns.
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fputc('\n', m_file) == EOF ||
        std::fflush(m_file) != 0)
        m_failed = true;
}

} // namespace dravo::record
