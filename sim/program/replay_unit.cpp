/*
 * Plays a ReplayBook back as a unit model: each message fed in is keyed, counted per key, and
 * answered with the recorded answers of that occurrence, queued at its receive time plus their
 * recorded delays. A second simulated unit holds the flash: it is seeded from the book, then
 * follows what the recorded answers say happened, and it answers messages the record has none for,
 * under the book's policies. Each such departure is counted and leaves a note that TakeNotes hands
 * out once. Answers leave through an outbox in order, whose due times never go back.
 */
#include "sim/program/replay_unit.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace dravo::sim {
namespace {

using record::DecodedKind;
using record::Direction;

// Only the model comes from the book; everything else keeps UnitConfig's defaults.
UnitConfig FlashUnitConfig(const ReplayBook& book)
{
    UnitConfig config;
    config.model = book.model;
    return config;
}

std::string Describe(const MessageKey& key, std::size_t occurrence)
{
    std::string text(record::KindName(key.kind));
    if (key.kind == DecodedKind::Erase || key.kind == DecodedKind::Write || key.kind == DecodedKind::ReadRequest) {
        char range[48];
        std::snprintf(range, sizeof range, " at 0x%06x count %u", static_cast<unsigned>(key.address),
                      static_cast<unsigned>(key.count));
        text += range;
    }
    return text + ", number " + std::to_string(occurrence);
}

std::string StatusText(const std::vector<std::vector<std::uint8_t>>& answers)
{
    if (answers.empty())
        return "no answer";
    const record::DecodedMessage decoded = record::DecodeMessage(Direction::Received, answers.front());
    if (decoded.kind == DecodedKind::StatusReply && decoded.status)
        return "status " + std::to_string(*decoded.status);
    return std::string(record::KindName(decoded.kind));
}

} // namespace

// Seeds are programmed in record order, so a later seed overwrites an earlier overlap; m_unplayed
// starts at the count of every recorded occurrence.
CReplayUnit::CReplayUnit(ReplayBook book, std::uint64_t startMs)
    : m_book(std::move(book))
    , m_flash(FlashUnitConfig(m_book))
{
    for (const FlashSeed& seed : m_book.seeds)
        m_flash.Program(seed.address, seed.bytes);
    for (const auto& [key, occurrences] : m_book.answers)
        m_unplayed += occurrences.size();
    for (const ReplayAnswer& answer : m_book.atStart)
        Queue(startMs + answer.delayMs, answer.bytes);
}

void CReplayUnit::ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs)
{
    // The stream splits the bytes into messages, all handled with the same receive time.
    m_stream.Feed(bytes, [&](std::span<const std::uint8_t> message) { Receive(message, nowMs); });
}

void CReplayUnit::Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs)
{
    ++m_received;
    const MessageKey key = KeyOf(Direction::Sent, message);
    // Counts from 1, matching ReplayBook::Answers; a finish marks the end even when it lies beyond
    // the record.
    const std::size_t occurrence = ++m_seen[key];
    if (key.kind == DecodedKind::Finish)
        m_finished = true;
    const std::vector<ReplayAnswer>* answers = m_book.Answers(key, occurrence);
    if (answers == nullptr) {
        Depart(key, occurrence, message, nowMs);
        return;
    }
    // Falls once per recorded occurrence reached; at 0 ReachedEnd turns true.
    --m_unplayed;
    for (const ReplayAnswer& answer : *answers)
        Queue(nowMs + answer.delayMs, answer.bytes);
    if (key.kind == DecodedKind::Write) {
        // Another image than recorded: the answers are the record's, the data the replay's own.
        const std::optional<std::uint32_t> recorded = m_book.WriteChecksum(key, occurrence);
        const std::optional<std::uint32_t> carried = record::DecodeMessage(Direction::Sent, message).checksum;
        // A write recorded without a checksum is never noted here; either way the recorded answers
        // already went out.
        if (recorded && carried != recorded) {
            char text[96];
            std::snprintf(text, sizeof text, "its checksum is %08x where the record's is %08x; answered as recorded",
                          static_cast<unsigned>(carried.value_or(0)), static_cast<unsigned>(*recorded));
            Note(key, occurrence, text);
        }
    }
    FollowRecord(key, message, *answers);
}

// Fed at time 0 and drained with the largest time, so every answer the flash model makes comes out
// now and the caller sets its own due time.
std::vector<std::vector<std::uint8_t>> CReplayUnit::ToFlash(std::span<const std::uint8_t> message)
{
    m_flash.Receive(message, 0);
    std::vector<std::vector<std::uint8_t>> answers;
    std::vector<std::uint8_t> answer;
    while (m_flash.PopDue(std::numeric_limits<std::uint64_t>::max(), answer))
        answers.push_back(std::move(answer));
    return answers;
}

// The recorded answers went out; the flash does what they say the unit did.
void CReplayUnit::FollowRecord(const MessageKey& key, std::span<const std::uint8_t> message,
                               const std::vector<ReplayAnswer>& answers)
{
    if (key.kind == DecodedKind::ReadRequest) {
        // What the recorded unit read out is what its flash held, a bit that
        // did not program included.
        for (const ReplayAnswer& answer : answers) {
            // Programming the recorded data makes later unrecorded reads there return what the
            // recorded unit read.
            if (const auto data = ReadDataOf(answer.bytes, key.count))
                m_flash.Program(key.address, *data);
        }
        return;
    }
    if (key.kind != DecodedKind::Erase && key.kind != DecodedKind::Write)
        return;
    const auto decides = std::find_if(answers.begin(), answers.end(), [](const ReplayAnswer& a) {
        const DecodedKind kind = record::DecodeMessage(Direction::Received, a.bytes).kind;
        return kind == DecodedKind::StatusReply || kind == DecodedKind::DoneReply;
    });
    // A refusal leaves the flash as it was; a lost answer may hide a done
    // erase or write, and doing it here costs nothing a resend would not.
    if (decides != answers.end() && !Accepts(decides->bytes))
        return;
    // The flash model's answers only serve the comparison; m_seen[key] here equals the occurrence
    // being followed.
    const std::vector<std::vector<std::uint8_t>> own = ToFlash(message);
    if (own.empty() || !Accepts(own.front()))
        Note(key, m_seen[key],
             std::string(decides == answers.end() ? "unanswered" : "accepted") +
                 " in the record, but the unit model answers " + StatusText(own) + ": the flash keeps what it had");
}

void CReplayUnit::Depart(const MessageKey& key, std::size_t occurrence, std::span<const std::uint8_t> message,
                         std::uint64_t nowMs)
{
    // Every answer of a departure uses the delay of the kind's latest recorded answer, 0 when
    // there is none.
    const auto last = m_book.lastAnswer.find(key.kind);
    const std::uint64_t delay = last == m_book.lastAnswer.end() ? 0 : last->second.delayMs;
    // E.g. the third write to a key recorded twice reads "the record has 2; ".
    const std::string beyond = "the record has " +
                               std::to_string(m_book.answers.contains(key) ? m_book.answers.at(key).size() : 0) + "; ";
    auto fromFlash = [&] {
        std::vector<std::vector<std::uint8_t>> own = ToFlash(message);
        // Only an accepting answer is swapped for the recorded acceptance; a refusal stays in the
        // flash model's words.
        if (key.kind == DecodedKind::Write && m_book.writeAccepted && !own.empty() && Accepts(own.front()))
            own.front() = *m_book.writeAccepted; // accepted in the recorded unit's own words
        for (const auto& answer : own)
            Queue(nowMs + delay, answer);
        Note(key, occurrence, beyond + "answered from the flash: " + StatusText(own));
    };
    switch (key.kind) {
    case DecodedKind::Erase:
    case DecodedKind::Write:
        fromFlash();
        return;
    case DecodedKind::ReadRequest:
        if (m_book.unrecordedReads == UnrecordedReads::FromFlash) {
            fromFlash();
        } else if (m_book.unrecordedReads == UnrecordedReads::Refused) {
            Queue(nowMs + delay, m_book.readRefusal);
            Note(key, occurrence, beyond + "refused, as the recorded unit refused every read beyond the stamp");
        } else {
            Note(key, occurrence, beyond + "not answered, as the recorded unit answered no read beyond the stamp");
        }
        return;
    case DecodedKind::IdentityRequest:
    case DecodedKind::ModeQuery:
    case DecodedKind::Finish:
        // Uses the latest recorded answer of the kind; failing that, the flash model answers a
        // mode query or finish, and an Identity Request gets nothing.
        if (last != m_book.lastAnswer.end()) {
            Queue(nowMs + delay, last->second.bytes);
            Note(key, occurrence, beyond + "answered as its latest recorded answer");
        } else if (key.kind != DecodedKind::IdentityRequest) {
            const std::vector<std::vector<std::uint8_t>> own = ToFlash(message);
            for (const auto& answer : own)
                Queue(nowMs + delay, answer);
            Note(key, occurrence, beyond + "answered as the unit model does: " + StatusText(own));
        } else {
            Note(key, occurrence, beyond + "no answer: the record holds no Identity Reply to give");
        }
        return;
    default:
        Note(key, occurrence, beyond + "no answer");
        return;
    }
}

// Every note counts as a departure, checksum mismatches and flash refusals of recorded messages
// included.
void CReplayUnit::Note(const MessageKey& key, std::size_t occurrence, const std::string& what)
{
    ++m_departures;
    m_notes.push_back("departed: " + Describe(key, occurrence) + ": " + what);
}

// E.g. the back due at 500 and a new one due at 300: it is queued at 500, so due times never fall
// and PopDue need only look at the front.
void CReplayUnit::Queue(std::uint64_t dueMs, const std::vector<std::uint8_t>& bytes)
{
    if (!m_outbox.empty() && m_outbox.back().dueMs > dueMs)
        dueMs = m_outbox.back().dueMs;
    m_outbox.push_back(Outgoing{dueMs, bytes});
}

// Hands out at most one message per call, the front one, only once it is due.
bool CReplayUnit::PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out)
{
    if (m_outbox.empty() || m_outbox.front().dueMs > nowMs)
        return false;
    out = std::move(m_outbox.front().bytes);
    m_outbox.pop_front();
    return true;
}

std::optional<std::uint64_t> CReplayUnit::NextDue() const
{
    if (m_outbox.empty())
        return std::nullopt;
    return m_outbox.front().dueMs;
}

// True once a finish arrived or every recorded occurrence was played.
bool CReplayUnit::ReachedEnd() const
{
    return m_finished || m_unplayed == 0;
}

std::vector<std::string> CReplayUnit::TakeNotes()
{
    return std::exchange(m_notes, {});
}

} // namespace dravo::sim
