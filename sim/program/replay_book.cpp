/*
 * Builds a ReplayBook from a record in two passes. The first walks the messages in order: each
 * sent message gets a key and a new empty occurrence under it, and each received one is filed,
 * with its delay from that sent message, under the latest sent message it can answer as Latest
 * decides, or under atStart when nothing was sent yet. The second pass, Learn, goes over the sent
 * occurrences in order to mark the flash bytes erases and accepted writes touched, to seed
 * untouched read data as the flash's prior content, and to choose how reads beyond the record are
 * met. Accepts and ReadDataOf are shared with the replay unit.
 */
#include "sim/program/replay_book.h"

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"
#include "sim/sim_config.h"

#include <algorithm>

namespace dravo::sim {
namespace {

using record::DecodedKind;
using record::DecodedMessage;
using record::Direction;

// The one read every unit serves: the boot region's version stamp.
constexpr std::uint32_t STAMP_READ_ADDRESS = 0x22FFC;
// The stamp read is 4 bytes; Learn lets it seed the flash but not vote on the read policy.
constexpr std::uint32_t STAMP_READ_COUNT = 4;
// A sent write is recorded by its head: F0 52 00 mm 02 a0..a4 l0 l1.
constexpr std::size_t WRITE_ADDRESS_AT = 5;
// The address's five 7-bit bytes sit at 5 to 9, the 14-bit length's low and high 7 bits at 10 and
// 11, so the head is 12 bytes; a read data reply's packed bytes start at 11.
constexpr std::size_t WRITE_LENGTH_AT = 10;
constexpr std::size_t WRITE_HEAD_BYTES = 12;
constexpr std::size_t READ_DATA_AT = 11;

// Only these three kinds carry an address and count in their key.
bool HasFlashRange(DecodedKind kind)
{
    return kind == DecodedKind::Erase || kind == DecodedKind::Write || kind == DecodedKind::ReadRequest;
}

// A sent message's place among those before it, and when it went.
struct SentPlace {
    // `occurrence` counts from 0 here, while ReplayBook::Answers takes it counted from 1.
    MessageKey key;
    std::size_t occurrence = 0; // index into the key's occurrences
    std::uint64_t ms = 0;
};

// The latest sent message of each kind an answer may belong to.
struct Latest {
    // Each field is an index into BuildReplayBook's list of sent messages.
    std::optional<std::size_t> any;
    std::optional<std::size_t> identity;
    std::optional<std::size_t> read;
    std::optional<std::size_t> write;
    std::optional<std::size_t> statusTarget; // write, erase, mode query, finish

    // A write sets both `write` and `statusTarget`; an erase, mode query or finish only
    // `statusTarget`; any other kind only `any`.
    void Note(DecodedKind kind, std::size_t index)
    {
        any = index;
        switch (kind) {
        case DecodedKind::IdentityRequest:
            identity = index;
            break;
        case DecodedKind::ReadRequest:
            read = index;
            break;
        case DecodedKind::Write:
            write = index;
            statusTarget = index;
            break;
        case DecodedKind::Erase:
        case DecodedKind::ModeQuery:
        case DecodedKind::Finish:
            statusTarget = index;
            break;
        default:
            break;
        }
    }

    // E.g. a write at index 3 then a read at 4: status 0 goes to the write, status 5 to the read;
    // with the read at 2 before the write at 3, even status 5 goes to the write.
    std::optional<std::size_t> For(const DecodedMessage& answer) const
    {
        switch (answer.kind) {
        case DecodedKind::IdentityReply:
            return identity;
        case DecodedKind::ReadData:
            return read;
        case DecodedKind::DoneReply:
            return write;
        case DecodedKind::StatusReply:
            // A read is refused with a status, never accepted with one.
            if (answer.status && *answer.status != 0 && read && (!statusTarget || *read > *statusTarget))
                return read;
            return statusTarget;
        default:
            // Null while nothing was sent yet, which files the message under atStart.
            return any; // the unit's own messages go where it sent them
        }
    }
};

// Every byte the record's erases and accepted writes touched so far; a read's
// data outside them is what the flash held before the update.
class CTouched {
public:
    // One flag per flash byte, all false at first.
    CTouched()
        : m_bytes(FLASH_SIZE, false)
    {
    }
    // The end is clipped to FLASH_SIZE through a 64-bit sum, so address + count cannot wrap; an
    // address past the flash marks nothing.
    void Mark(std::uint32_t address, std::uint32_t count)
    {
        const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{address} + count,
                                                                                     FLASH_SIZE));
        for (std::uint32_t at = address; at < end; ++at)
            m_bytes[at] = true;
    }
    // The runs of `data` at `address` not touched yet.
    void Seed(std::uint32_t address, const std::vector<std::uint8_t>& data, std::vector<FlashSeed>& out) const
    {
        std::optional<FlashSeed> run;
        for (std::size_t i = 0; i < data.size() && address + i < FLASH_SIZE; ++i) {
            if (m_bytes[address + i]) {
                if (run)
                    out.push_back(std::move(*run));
                run.reset();
                continue;
            }
            if (!run)
                run = FlashSeed{static_cast<std::uint32_t>(address + i), {}};
            run->bytes.push_back(data[i]);
        }
        if (run)
            out.push_back(std::move(*run));
    }

private:
    std::vector<bool> m_bytes;
};

// The head alone says where and how much: a record keeps no more of a write.
MessageKey WriteKey(std::span<const std::uint8_t> message)
{
    MessageKey key{DecodedKind::Write, 0, 0};
    if (message.size() >= WRITE_HEAD_BYTES) {
        // The length is low | high << 7, e.g. 0x10 and 0x02 give 16 + 256 = 272.
        key.address = Decode7x5(message.subspan(WRITE_ADDRESS_AT).first<5>());
        key.count = message[WRITE_LENGTH_AT] | std::uint32_t{message[WRITE_LENGTH_AT + 1]} << 7;
    }
    return key;
}

// A shortened recorded write kept only its head, so its key comes from the head; any other message
// is decoded in full.
MessageKey KeyOfRecorded(const record::RecordedMessage& message)
{
    return message.shortened ? WriteKey(message.bytes) : KeyOf(Direction::Sent, message.bytes);
}

bool IsStampRead(const MessageKey& key)
{
    return key.kind == DecodedKind::ReadRequest && key.address == STAMP_READ_ADDRESS && key.count == STAMP_READ_COUNT;
}

// None for anything but a status reply, and also for a status reply that carries no status.
std::optional<std::uint8_t> StatusOf(std::span<const std::uint8_t> answer)
{
    const DecodedMessage decoded = record::DecodeMessage(Direction::Received, answer);
    if (decoded.kind != DecodedKind::StatusReply)
        return std::nullopt;
    return decoded.status;
}

// What the flash and the policies learn from one recorded occurrence.
void Learn(ReplayBook& book, CTouched& touched, const MessageKey& key, const std::vector<ReplayAnswer>& answers,
           bool& readData, bool& readIgnored)
{
    // Overwritten by each answered occurrence, so it ends as the first answer of the latest
    // answered occurrence of each kind.
    if (!answers.empty())
        book.lastAnswer[key.kind] = answers.front();
    if (key.kind == DecodedKind::Erase || key.kind == DecodedKind::Write) {
        // A lost answer: the unit may well have done it; a resend does the same again.
        const auto decides = std::find_if(answers.begin(), answers.end(), [](const ReplayAnswer& a) {
            return StatusOf(a.bytes) ||
                   record::DecodeMessage(Direction::Received, a.bytes).kind == DecodedKind::DoneReply;
        });
        if (decides == answers.end() || Accepts(decides->bytes)) {
            touched.Mark(key.address, key.count);
            if (key.kind == DecodedKind::Write && decides != answers.end() && !book.writeAccepted)
                book.writeAccepted = decides->bytes;
        }
        return;
    }
    if (key.kind != DecodedKind::ReadRequest)
        return;
    // Learn runs in sent order, so `touched` holds only the erases and writes before this read,
    // and each good data answer seeds just the bytes they had not reached.
    bool served = false;
    for (const ReplayAnswer& answer : answers) {
        if (const auto data = ReadDataOf(answer.bytes, key.count)) {
            touched.Seed(key.address, *data, book.seeds);
            served = true;
        }
    }
    if (IsStampRead(key))
        return;
    // A served read sets readData; an unanswered one readIgnored; a first answer with a non-zero
    // status replaces readRefusal, so the latest refusal is kept.
    if (served) {
        readData = true;
    } else if (answers.empty()) {
        readIgnored = true;
    } else if (const auto status = StatusOf(answers.front().bytes); status && *status != 0) {
        book.readRefusal = answers.front().bytes;
    }
}

} // namespace

// Received messages and kinds without a range keep address and count 0, so all messages of such a
// kind share one key.
MessageKey KeyOf(Direction direction, std::span<const std::uint8_t> message)
{
    const DecodedMessage decoded = record::DecodeMessage(direction, message);
    MessageKey key{decoded.kind, 0, 0};
    if (!HasFlashRange(decoded.kind) || direction != Direction::Sent)
        return key;
    if (decoded.kind == DecodedKind::Write)
        return WriteKey(message);
    key.address = decoded.address.value_or(0);
    key.count = decoded.count.value_or(0);
    return key;
}

// `occurrence` counts from 1; 0 or more than recorded gives null, while a recorded loss gives a
// pointer to an empty list.
const std::vector<ReplayAnswer>* ReplayBook::Answers(const MessageKey& key, std::size_t occurrence) const
{
    const auto found = answers.find(key);
    if (found == answers.end() || occurrence == 0 || occurrence > found->second.size())
        return nullptr;
    return &found->second[occurrence - 1];
}

std::optional<std::uint32_t> ReplayBook::WriteChecksum(const MessageKey& key, std::size_t occurrence) const
{
    const auto found = writeChecksums.find(key);
    if (found == writeChecksums.end() || occurrence == 0 || occurrence > found->second.size())
        return std::nullopt;
    return found->second[occurrence - 1];
}

ReplayBook BuildReplayBook(const record::Record& record)
{
    ReplayBook book;
    std::vector<SentPlace> sent;
    Latest latest;
    std::optional<std::uint8_t> sentModel;
    std::optional<std::uint8_t> answerModel;
    for (const record::RecordedMessage& message : record.messages) {
        if (message.direction == Direction::Sent) {
            const MessageKey key = KeyOfRecorded(message);
            // Every sent occurrence gets a slot, answered or not, so occurrence indexes line up
            // with what the unit later counts.
            auto& occurrences = book.answers[key];
            occurrences.emplace_back();
            if (key.kind == DecodedKind::Write)
                book.writeChecksums[key].push_back(
                    message.shortened ? message.checksum
                                      : record::DecodeMessage(Direction::Sent, message.bytes).checksum);
            sent.push_back(SentPlace{key, occurrences.size() - 1, message.ms});
            latest.Note(key.kind, sent.size() - 1);
            // The first sent message with MANUFACTURER_ID at byte 1 gives the model from byte 3;
            // an answer's model wins over it, and either over the default.
            if (!sentModel && message.bytes.size() > 3 && message.bytes[1] == MANUFACTURER_ID)
                sentModel = message.bytes[3];
            continue;
        }
        const DecodedMessage decoded = record::DecodeMessage(Direction::Received, message.bytes);
        if (!answerModel && decoded.model)
            answerModel = decoded.model;
        const std::optional<std::size_t> target = latest.For(decoded);
        if (!target) {
            // Answers before any sent message are queued at delay 0 from the replay's start.
            book.atStart.push_back(ReplayAnswer{0, message.bytes});
            continue;
        }
        const SentPlace& place = sent[*target];
        // Times in a record never go back; a hand-edited one may, and then the answer goes at once.
        const std::uint64_t delay = message.ms > place.ms ? message.ms - place.ms : 0;
        book.answers[place.key][place.occurrence].push_back(ReplayAnswer{delay, message.bytes});
    }
    book.recordedMessages = sent.size();
    book.model = answerModel.value_or(sentModel.value_or(book.model));

    CTouched touched;
    bool readData = false;
    bool readIgnored = false;
    // Runs after all answers are filed, since a late answer may come after later sent messages.
    for (const SentPlace& place : sent)
        Learn(book, touched, place.key, book.answers[place.key][place.occurrence], readData, readIgnored);
    // FromFlash wins over Refused, Refused over Ignored; with none of them the default FromFlash
    // stays.
    if (readData)
        book.unrecordedReads = UnrecordedReads::FromFlash;
    else if (!book.readRefusal.empty())
        book.unrecordedReads = UnrecordedReads::Refused;
    else if (readIgnored)
        book.unrecordedReads = UnrecordedReads::Ignored;
    return book;
}

bool Accepts(std::span<const std::uint8_t> answer)
{
    const DecodedMessage decoded = record::DecodeMessage(Direction::Received, answer);
    // A status reply without a status compares unequal to 0 and does not accept.
    return decoded.kind == DecodedKind::DoneReply || (decoded.kind == DecodedKind::StatusReply && decoded.status == 0);
}

std::optional<std::vector<std::uint8_t>> ReadDataOf(std::span<const std::uint8_t> answer, std::uint32_t count)
{
    const DecodedMessage decoded = record::DecodeMessage(Direction::Received, answer);
    // The decoder's checksum verdict must be true, not just absent.
    if (decoded.kind != DecodedKind::ReadData || decoded.badLength || decoded.count != count ||
        decoded.checksumOk != true)
        return std::nullopt;
    // The decoder checked the length: the packed data lies between the head and the checksum.
    const auto packed = answer.subspan(READ_DATA_AT, PackedLength(count));
    std::vector<std::uint8_t> data(packed.size());
    const std::uint32_t produced = Unpack8to7(data, packed);
    // Fewer unpacked bytes than asked gives none; otherwise the unpacked padding past `count` is
    // cut.
    if (produced < count)
        return std::nullopt;
    data.resize(count);
    return data;
}

} // namespace dravo::sim
