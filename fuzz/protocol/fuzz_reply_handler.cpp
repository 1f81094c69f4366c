// Arbitrary bytes from the unit, cut into queued messages, through the reply
// handler with a real update state. The first bytes of the input set up the
// state; the rest is cut after every 0xF7 into messages of at most 8192 bytes
// (the input port's buffer), each a heap block of exactly its own length.
// A header bit may put a known message start before every piece, so that the
// deeper branches are reached within a short run.
#include "protocol/messages.h"
#include "protocol/reply_handler.h"
#include "protocol/sysex_codec.h"
#include "tests/protocol/fake_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

using dravo::test::Bytes;
using dravo::test::FakeWindow;

constexpr std::size_t HEADER = 5;
constexpr std::size_t MAX_MESSAGE = 8192;
constexpr std::int32_t STATUS_SENTINEL = 200; // no message may produce it
constexpr std::uint8_t REPORTED_SENTINEL = 0xC0;
constexpr std::uint8_t CANARY = 0xA5;
constexpr std::size_t GUARD = 64;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool IsSysEx(const Bytes& m)
{
    return m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7 &&
           std::all_of(m.begin() + 1, m.end() - 1, [](std::uint8_t b) { return b < 0x80; });
}

// The handler only ever sends an Acknowledgement or the Identity Reply.
bool IsAutomaticAnswer(const Bytes& m, std::uint8_t model, std::uint8_t accepted)
{
    const Bytes ack0{0xF0, 0x52, 0x00, model, 0x00, 0x00, 0xF7};
    const Bytes ack1{0xF0, 0x52, 0x00, model, 0x00, 0x01, 0xF7};
    dravo::SendBuffer reply{};
    const std::uint32_t length = dravo::BuildIdentityReply(reply, accepted);
    return m == ack0 || m == ack1 || m == Bytes(reply.begin(), reply.begin() + length);
}

// Lets the fuzzer reach the store path: gives a message that looks like a read
// data reply the checksum its data would need.
void FixReadChecksum(Bytes& m)
{
    if (m.size() < 11 || m[1] != 0x52 || m[4] != 0x60)
        return;
    const std::uint32_t length = (m[9] & 0x7Fu) | (m[10] & 0x7Fu) << 7;
    const std::uint32_t packed = dravo::PackedLength(length);
    if (m.size() < 11 + std::size_t{packed} + 5)
        return;
    std::vector<std::uint8_t> raw(length);
    dravo::Unpack8to7(raw, std::span(m).subspan(11, packed));
    dravo::Encode7x5(dravo::SysExCrc32(raw), std::span(m).subspan(11 + packed).first<5>());
}

FakeWindow& Window()
{
    // One window for the whole run: setting up 5.8 MB of read-back per input is too slow.
    static FakeWindow window;
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HEADER)
        return 0;
    FakeWindow& window = Window();
    dravo::UpdateState& state = window.state;
    constexpr auto END = static_cast<std::int32_t>(dravo::READ_BACK_SIZE);

    const std::uint8_t model = (data[0] & 3) == 0 ? 0x64 : (data[0] & 3) == 1 ? 0x62 : data[1] & 0x7F;
    const auto accepted = static_cast<std::uint8_t>(data[2] & 0x7F);
    std::int32_t count = 0;
    switch (data[3] & 3) {
    case 1: count = data[4]; break;
    case 2: count = END - data[4]; break;
    case 3: count = END; break;
    default: break;
    }
    const bool fixChecksums = (data[0] & 4) != 0;
    Bytes prefix;
    switch ((data[0] >> 4) & 3) {
    case 1: prefix = {0xF0, 0x52, 0x00, model}; break;
    case 2: prefix = {0xF0, 0x52, 0x00, model, 0x60, 0x04, 0x30}; break;
    case 3: prefix = {0xF0, 0x7E, 0x00, 0x06}; break;
    default: break;
    }

    state.m_model = model;
    state.m_acceptedModel = accepted;
    state.m_readCount = count;
    state.m_replyStatus = STATUS_SENTINEL;
    state.m_reportedModel = REPORTED_SENTINEL;
    state.m_doneEvent.Reset();
    // Each input starts from the same exchange: none open and nothing owed,
    // or one open of the kind the header picks, with some answers owed.
    state.m_exchange.Reset();
    if ((data[3] & 4) != 0) {
        const auto kind = static_cast<dravo::AnswerKind>(((data[3] >> 3) & 3) % dravo::ANSWER_KIND_COUNT);
        state.m_exchange.Open(kind, window.ArrivalCount(), data[4] & 7);
        if ((data[3] & 0x20) != 0)
            state.m_exchange.NoteResend();
    }
    window.sendResult = (data[0] & 8) != 0 ? -1 : 0;
    window.sent.clear();

    // Guards on both sides of where the next data may go.
    const auto ucount = static_cast<std::size_t>(count);
    const std::size_t guardFrom = ucount >= GUARD ? ucount - GUARD : 0;
    const std::size_t guardTo = std::min<std::size_t>(ucount + GUARD, dravo::READ_BACK_SIZE);
    std::fill(state.m_readBack.get() + guardFrom, state.m_readBack.get() + guardTo, CANARY);

    std::size_t messages = 0;
    const std::span<const std::uint8_t> body(data + HEADER, size - HEADER);
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == 0xF7 || i + 1 == body.size() || i + 1 - start == MAX_MESSAGE) {
            Bytes m = prefix;
            m.insert(m.end(), body.begin() + static_cast<std::ptrdiff_t>(start),
                     body.begin() + static_cast<std::ptrdiff_t>(i + 1));
            if (fixChecksums)
                FixReadChecksum(m);
            window.Push(m);
            ++messages;
            start = i + 1;
        }
    }

    dravo::OnPollTimer(window);

    Check(window.Queued() == 0, "queue left non-empty");
    Check(window.controlCalls == 0, "handler touched a control");
    const std::int32_t after = state.m_readCount.load();
    Check(after >= count && after <= END, "read count outside 0..READ_BACK_SIZE or went back");
    for (std::size_t i = guardFrom; i < guardTo; ++i)
        if (i < ucount || i >= static_cast<std::size_t>(after))
            Check(state.m_readBack[i] == CANARY, "read-back written outside the stored data");
    const std::int32_t status = state.m_replyStatus.load();
    Check(status == STATUS_SENTINEL || (status >= 0 && status <= 0x7F), "status outside 0..127");
    const std::uint8_t reported = state.m_reportedModel.load();
    Check(reported == REPORTED_SENTINEL || reported < 0x80, "reported model not a data byte");
    Check(state.m_model.load() == model && state.m_acceptedModel.load() == accepted,
          "handler changed the model bytes");
    Check(window.sent.size() <= messages, "more answers than messages");
    const std::optional<dravo::Answer> answer = state.m_exchange.Close();
    Check(!answer || answer->dataOffset + answer->dataLength <= dravo::READ_BACK_SIZE,
          "an answer's data outside the read-back");
    for (const Bytes& m : window.sent) {
        Check(IsSysEx(m), "sent message is not valid SysEx");
        Check(IsAutomaticAnswer(m, model, accepted), "sent something other than an automatic answer");
    }
    return 0;
}
