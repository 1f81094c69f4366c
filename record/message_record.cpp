#include "record/message_record.h"

#include "record/json_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace dravo::record {

namespace {

// Header of a write up to its packed data.
constexpr std::size_t WRITE_HEAD = 12;

void Field(std::string& line, std::string_view key)
{
    line += ",\"";
    line += key;
    line += "\":";
}

template <typename T>
void Number(std::string& line, std::string_view key, const std::optional<T>& value)
{
    if (!value)
        return;
    Field(line, key);
    line += std::to_string(*value);
}

} // namespace

RecordClock SteadyRecordClock()
{
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    };
}

std::string FormatMessageLine(std::uint64_t ms, Direction direction, std::span<const std::uint8_t> message)
{
    const DecodedMessage decoded = DecodeMessage(direction, message);
    std::string line = "{\"ms\":" + std::to_string(ms);
    Field(line, "dir");
    AppendJsonString(line, DirectionName(direction));
    Field(line, "kind");
    AppendJsonString(line, KindName(decoded.kind));
    if (decoded.badLength) {
        Field(line, "bad_length");
        line += "true";
    }
    Number(line, "model", decoded.model);
    Number(line, "command", decoded.command);
    Number(line, "status", decoded.status);
    Number(line, "address", decoded.address);
    Number(line, "count", decoded.count);
    if (decoded.checksum) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(*decoded.checksum));
        Field(line, "checksum");
        AppendJsonString(line, hex);
    }
    if (decoded.checksumOk) {
        Field(line, "checksum_ok");
        line += *decoded.checksumOk ? "true" : "false";
    }
    Field(line, "length");
    line += std::to_string(message.size());
    // A write's data is the image itself: only its header goes into the record.
    const bool shorten = direction == Direction::Sent && decoded.kind == DecodedKind::Write && !decoded.badLength;
    Field(line, shorten ? "head" : "bytes");
    line.push_back('"');
    AppendHex(line, shorten ? message.first(WRITE_HEAD) : message);
    line += "\"}";
    return line;
}

std::string FormatOutcomeLine(std::uint64_t ms, std::string_view outcome, std::string_view errorText,
                              const OutcomeProof* proof)
{
    std::string line = "{\"ms\":" + std::to_string(ms);
    Field(line, "outcome");
    AppendJsonString(line, outcome);
    Field(line, "error");
    AppendJsonString(line, errorText);
    if (proof != nullptr) {
        Field(line, "checkpoints");
        AppendJsonString(line, proof->checkpoints);
        line += ",\"checkpointCount\":" + std::to_string(proof->checkpointCount);
        line += ",\"rewrittenChunks\":" + std::to_string(proof->rewrittenChunks);
        line += std::string(",\"verified\":") + (proof->verified ? "true" : "false");
        line += ",\"readBack\":\"" + std::string(proof->readBack) + "\"";
        if (proof->bootRewrittenAfterReadBack)
            line += ",\"bootRewrittenAfterReadBack\":true";
    }
    line += "}";
    return line;
}

std::unique_ptr<CMessageRecord> CMessageRecord::Open(const std::string& path, std::string& error, RecordClock clock)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<CMessageRecord>(new CMessageRecord(file, std::move(clock)));
}

CMessageRecord::CMessageRecord(std::FILE* file, RecordClock clock)
    : m_file(file)
    , m_clock(std::move(clock))
{
}

CMessageRecord::~CMessageRecord()
{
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
    if (m_finished)
        return !m_failed;
    WriteLocked(FormatOutcomeLine(m_clock(), outcome, errorText, proof));
    m_finished = true;
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

void CMessageRecord::WriteLocked(const std::string& line)
{
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fputc('\n', m_file) == EOF ||
        std::fflush(m_file) != 0)
        m_failed = true;
}

} // namespace dravo::record
