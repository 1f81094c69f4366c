// Arbitrary bytes from the unit, cut into queued messages, through the reply
// handler with a real update state and an exchange in an arbitrary prior state
// (open or not, answers owed or not). The first bytes of the input set up the
// state; the rest is cut after every 0xF7 into messages of at most 8192 bytes
// (the input port's buffer), each readable over exactly its own length: ASan
// reports a read one byte past a message's end or before its start.
// A header bit may put a known message start before every piece, so that the
// deeper branches are reached within a short run.
//
// Nothing is allocated per input or per message, and nothing big is cleared:
// the update state (with its 5.8 MB read-back) lives for the whole run, and
// each input sets every part of it the handler reads or the checks look at;
// the messages go into one buffer kept from input to input, poisoned around
// each message; what the handler sends is checked as it is sent. So a finding
// reproduces from its input alone.
#include "protocol/messages.h"
#include "protocol/reply_handler.h"
#include "protocol/sysex_codec.h"
#include "protocol/unit_link.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr std::size_t HEADER = 5;
constexpr std::size_t MAX_MESSAGE = 8192;
constexpr std::int32_t STATUS_SENTINEL = 200; // no message may produce it
constexpr std::uint8_t REPORTED_SENTINEL = 0xC0;
constexpr std::uint8_t CANARY = 0xA5;
constexpr std::size_t GUARD = 64;
constexpr std::size_t GRANULE = 8; // ASan's shadow granule: poisoning is exact from a granule's start

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

std::size_t RoundUp(std::size_t n)
{
    return (n + GRANULE - 1) / GRANULE * GRANULE;
}

bool IsSysEx(std::span<const std::uint8_t> m)
{
    return m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7 &&
           std::all_of(m.begin() + 1, m.end() - 1, [](std::uint8_t b) { return b < 0x80; });
}

// What only prepares or serves the messages is left out of the coverage: its
// branches say nothing about the handler, and tracing its compares for every
// message took about a third of the time. Not inlined, since code inlined into
// the fuzz entry point is traced as the entry point's own.
#define PLUMBING __attribute__((no_sanitize("coverage"), noinline))

// Lets the fuzzer reach the store path: gives a message that looks like a read
// data reply the checksum its data would need.
PLUMBING void FixReadChecksum(std::span<std::uint8_t> m)
{
    if (m.size() < 11 || m[1] != 0x52 || m[4] != 0x60)
        return;
    const std::uint32_t length = (m[9] & 0x7Fu) | (m[10] & 0x7Fu) << 7;
    const std::uint32_t packed = dravo::PackedLength(length);
    if (m.size() < 11 + std::size_t{packed} + 5)
        return;
    static std::array<std::uint8_t, 0x4000> buffer; // the most a 14-bit length can say
    const std::span<std::uint8_t> raw = std::span(buffer).first(length);
    std::fill(raw.begin(), raw.end(), std::uint8_t{0}); // nothing of an earlier input counts
    dravo::Unpack8to7(raw, m.subspan(11, packed));
    dravo::Encode7x5(dravo::SysExCrc32(raw), m.subspan(11 + packed).first<5>());
}

// The link the handler runs against. Its queue keeps its buffers from input
// to input: the messages lie one after another in one block, each from a
// granule's start with at least one poisoned granule after it, and only the
// bytes of queued messages are unpoisoned.
class FuzzLink final : public dravo::IUnitLink {
public:
    ~FuzzLink() override { ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), m_capacity); }

    // A new input: nothing queued, nothing arrived, nothing sent; room for
    // `bytes` of queued messages, their gaps included.
    PLUMBING void Start(std::size_t bytes, std::size_t messages, std::uint8_t model, std::uint8_t accepted, int result)
    {
        ASAN_POISON_MEMORY_REGION(m_buffer.get(), m_used);
        m_used = 0;
        if (bytes > m_capacity) {
            ASAN_UNPOISON_MEMORY_REGION(m_buffer.get(), m_capacity);
            m_capacity = RoundUp(bytes);
            m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_capacity);
            ASAN_POISON_MEMORY_REGION(m_buffer.get(), m_capacity);
        }
        m_queue.clear();
        m_queue.reserve(messages);
        m_next = 0;
        m_sent = 0;
        m_sendResult = result;
        m_ack0 = {0xF0, 0x52, 0x00, model, 0x00, 0x00, 0xF7};
        m_ack1 = {0xF0, 0x52, 0x00, model, 0x00, 0x01, 0xF7};
        m_identityLength = dravo::BuildIdentityReply(m_identity, accepted);
    }

    // Queues `prefix` followed by `piece` as one message; gives its bytes.
    PLUMBING std::span<std::uint8_t> Push(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> piece)
    {
        const std::size_t length = prefix.size() + piece.size();
        Check(m_used + RoundUp(length) + GRANULE <= m_capacity, "queue buffer too small");
        std::uint8_t* const at = m_buffer.get() + m_used;
        ASAN_UNPOISON_MEMORY_REGION(at, length);
        std::copy(prefix.begin(), prefix.end(), at);
        std::copy(piece.begin(), piece.end(), at + prefix.size());
        m_queue.push_back({m_used, length});
        m_used += RoundUp(length) + GRANULE;
        return {at, length};
    }

    std::size_t Queued() const { return m_queue.size() - m_next; }
    std::size_t Sent() const { return m_sent; }

    // The handler only ever sends an Acknowledgement or the Identity Reply.
    PLUMBING int SendSysEx(const std::uint8_t* message, std::uint32_t length) override
    {
        const std::span<const std::uint8_t> m(message, length);
        Check(IsSysEx(m), "sent message is not valid SysEx");
        Check(std::ranges::equal(m, m_ack0) || std::ranges::equal(m, m_ack1) ||
                  std::ranges::equal(m, std::span(m_identity).first(m_identityLength)),
              "sent something other than an automatic answer");
        ++m_sent;
        return m_sendResult;
    }

    PLUMBING dravo::UpdateState& State() override { return m_state; }

    PLUMBING std::span<const std::uint8_t> Front() override
    {
        if (m_next == m_queue.size())
            return {};
        return {m_buffer.get() + m_queue[m_next].offset, m_queue[m_next].length};
    }
    PLUMBING void PopFront() override
    {
        if (m_next < m_queue.size())
            ++m_next;
    }
    // Numbered from 1 in each input.
    PLUMBING std::uint64_t FrontArrival() override { return m_next == m_queue.size() ? 0 : m_next + 1; }
    PLUMBING std::uint64_t ArrivalCount() override { return m_queue.size(); }

private:
    struct Entry {
        std::size_t offset;
        std::size_t length;
    };

    dravo::UpdateState m_state;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    std::vector<Entry> m_queue;
    std::size_t m_next = 0;
    std::size_t m_sent = 0;
    int m_sendResult = 0;
    std::array<std::uint8_t, 7> m_ack0{};
    std::array<std::uint8_t, 7> m_ack1{};
    std::array<std::uint8_t, dravo::IDENTITY_REPLY_LENGTH> m_identity{};
    std::uint32_t m_identityLength = 0;
};

// Cuts the body after every 0xF7 into messages of at most MAX_MESSAGE bytes
// (the rest as the last one), each queued behind `prefix`; gives their number.
PLUMBING std::size_t QueueMessages(FuzzLink& link, std::span<const std::uint8_t> body,
                                   std::span<const std::uint8_t> prefix, bool fixChecksums)
{
    std::size_t messages = 0;
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t most = std::min(body.size() - start, MAX_MESSAGE);
        const void* const end = std::memchr(body.data() + start, 0xF7, most);
        const std::size_t length = end != nullptr
                                       ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - body.data()) -
                                             start + 1
                                       : most;
        const std::span<std::uint8_t> m = link.Push(prefix, body.subspan(start, length));
        if (fixChecksums)
            FixReadChecksum(m);
        ++messages;
        start += length;
    }
    return messages;
}

FuzzLink& Link()
{
    // One for the whole run: setting up 5.8 MB of read-back per input is too slow.
    static FuzzLink link;
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HEADER)
        return 0;
    FuzzLink& link = Link();
    dravo::UpdateState& state = link.State();
    constexpr auto END = static_cast<std::int32_t>(dravo::READ_BACK_SIZE);

    // data[0]: bits 0-1 the model, 2 fix checksums, 3 sends fail, 4-5 the prefix, 6-7 answers owed
    // data[1]: bits 0-6 a model, 7 the exchange opened after the first message arrived
    // data[2]: bits 0-6 the accepted model, 7 watch for a late answer of the owed kind
    // data[3]: bits 0-1 the read count, 2 an exchange open, 3-4 its kind, 5 resent, 6-7 the owed kind (3: each)
    // data[4]: the read count's byte; bits 0-2 the open read's length
    const std::uint8_t model = (data[0] & 3) == 0 ? 0x64 : (data[0] & 3) == 1 ? 0x62 : data[1] & 0x7F;
    const auto accepted = static_cast<std::uint8_t>(data[2] & 0x7F);
    std::int32_t count = 0;
    switch (data[3] & 3) {
    case 1:
        count = data[4];
        break;
    case 2:
        count = END - data[4];
        break;
    case 3:
        count = END;
        break;
    default:
        break;
    }
    const bool fixChecksums = (data[0] & 4) != 0;
    std::span<const std::uint8_t> prefix;
    static constexpr std::array<std::uint8_t, 4> IDENTITY_START{0xF0, 0x7E, 0x00, 0x06};
    std::array<std::uint8_t, 7> readStart{0xF0, 0x52, 0x00, model, 0x60, 0x04, 0x30};
    switch ((data[0] >> 4) & 3) {
    case 1:
        prefix = std::span(readStart).first(4);
        break;
    case 2:
        prefix = readStart;
        break;
    case 3:
        prefix = IDENTITY_START;
        break;
    default:
        break;
    }

    const std::span<const std::uint8_t> body(data + HEADER, size - HEADER);
    // Each piece of n >= 1 bytes takes at most prefix + n bytes, up to a granule's
    // end, and one granule after it.
    link.Start(body.size() * (prefix.size() + 1 + 2 * GRANULE), body.size(), model, accepted,
               (data[0] & 8) != 0 ? -1 : 0);

    state.m_model = model;
    state.m_acceptedModel = accepted;
    state.m_readCount = count;
    state.m_replyStatus = STATUS_SENTINEL;
    state.m_reportedModel = REPORTED_SENTINEL;
    state.m_doneEvent.Reset();
    // Each input starts from an exchange it sets up itself: nothing open and
    // nothing owed, then earlier messages whose waits ran out (their answers
    // owed), perhaps watched for a late answer, and perhaps one open of the
    // kind the header picks, resent or not.
    dravo::CExchangeSlot& exchange = state.m_exchange;
    exchange.Reset();
    const unsigned owedKinds = (data[3] >> 6) & 3;
    const unsigned owedEach = (data[0] >> 6) & 3;
    for (unsigned kind = 0; kind < dravo::ANSWER_KIND_COUNT; ++kind) {
        if (owedKinds != 3 && kind != owedKinds)
            continue;
        for (unsigned i = 0; i < owedEach; ++i) {
            exchange.Open(static_cast<dravo::AnswerKind>(kind), 0, data[4] & 7);
            (void)exchange.Close();
        }
    }
    if ((data[2] & 0x80) != 0)
        exchange.WatchLate(static_cast<dravo::AnswerKind>(owedKinds % dravo::ANSWER_KIND_COUNT));
    if ((data[3] & 4) != 0) {
        const auto kind = static_cast<dravo::AnswerKind>(((data[3] >> 3) & 3) % dravo::ANSWER_KIND_COUNT);
        // Sent before the first message arrived, or after.
        exchange.Open(kind, (data[1] & 0x80) != 0 ? 1 : 0, data[4] & 7);
        if ((data[3] & 0x20) != 0)
            exchange.NoteResend();
    }
    std::array<std::uint32_t, dravo::ANSWER_KIND_COUNT> owedBefore{};
    for (std::size_t kind = 0; kind < owedBefore.size(); ++kind)
        owedBefore[kind] = exchange.Owed(static_cast<dravo::AnswerKind>(kind));

    // Guards on both sides of where the next data may go.
    const auto ucount = static_cast<std::size_t>(count);
    const std::size_t guardFrom = ucount >= GUARD ? ucount - GUARD : 0;
    const std::size_t guardTo = std::min<std::size_t>(ucount + GUARD, dravo::READ_BACK_SIZE);
    std::fill(state.m_readBack.get() + guardFrom, state.m_readBack.get() + guardTo, CANARY);

    const std::size_t messages = QueueMessages(link, body, prefix, fixChecksums);

    dravo::OnPollTimer(link);

    // The handler gets the link only, never the view, so it cannot touch a control.
    Check(link.Queued() == 0, "queue left non-empty");
    const std::int32_t after = state.m_readCount.load();
    Check(after >= count && after <= END, "read count outside 0..READ_BACK_SIZE or went back");
    // Compared as whole ranges, not byte by byte in a loop the fuzzer traces.
    static const std::array<std::uint8_t, GUARD> canaries = [] {
        std::array<std::uint8_t, GUARD> bytes{};
        bytes.fill(CANARY);
        return bytes;
    }();
    const auto untouched = [&](std::size_t from, std::size_t to) {
        return from >= to || std::memcmp(state.m_readBack.get() + from, canaries.data(), to - from) == 0;
    };
    const auto uafter = static_cast<std::size_t>(after);
    Check(untouched(guardFrom, ucount) && untouched(std::max(uafter, ucount), guardTo),
          "read-back written outside the stored data");
    const std::int32_t status = state.m_replyStatus.load();
    Check(status == STATUS_SENTINEL || (status >= 0 && status <= 0x7F), "status outside 0..127");
    const std::uint8_t reported = state.m_reportedModel.load();
    Check(reported == REPORTED_SENTINEL || reported < 0x80, "reported model not a data byte");
    Check(state.m_model.load() == model && state.m_acceptedModel.load() == accepted, "handler changed the model bytes");
    Check(link.Sent() <= messages, "more answers than messages");
    for (std::size_t kind = 0; kind < owedBefore.size(); ++kind)
        Check(exchange.Owed(static_cast<dravo::AnswerKind>(kind)) <= owedBefore[kind], "an answer became owed");
    const auto inReadBack = [](const std::optional<dravo::Answer>& answer) {
        return !answer || answer->dataOffset + answer->dataLength <= dravo::READ_BACK_SIZE;
    };
    Check(inReadBack(exchange.Close()), "an answer's data outside the read-back");
    Check(inReadBack(exchange.TakeLate()), "a late answer's data outside the read-back");
    return 0;
}
