// Taking one message apart: its kind by direction, the numbers it carries, and
// messages that are cut short, too long or not framed.
#include "record/message_decoder.h"
#include "tests/record/record_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dravo::record {
namespace {

using test::Bytes;
using test::MODEL;

// One table row holds the bytes handed to the decoder, the direction they travelled, and the
// complete result they must decode to. The name also becomes the test's name through the name
// generator in the instantiation below, so each name must be unique and made only of letters,
// digits or underscores.
struct DecodeCase {
    std::string name;
    Direction direction;
    Bytes message;
    DecodedMessage expected;
};

// Lets gtest print a failing parameter as its case name instead of dumping the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Starts from a default DecodedMessage, so every field that no setter touches keeps its default,
// and the test then requires the decoder to leave that field at its default too. The fold runs the
// setters left to right, so with two setters for one field the last wins: Expect(K::Erase,
// Address(1), Address(2)) holds address 2.
DecodedMessage Expect(DecodedKind kind, auto&&... setters)
{
    DecodedMessage m;
    m.kind = kind;
    (setters(m), ...);
    return m;
}
// Each helper from here down returns a lambda that sets one field, to be passed to Expect.
auto Model(std::uint8_t v)
{
    return [v](DecodedMessage& m) { m.model = v; };
}
auto Command(std::uint8_t v)
{
    return [v](DecodedMessage& m) { m.command = v; };
}
auto Status(std::uint8_t v)
{
    return [v](DecodedMessage& m) { m.status = v; };
}
auto Address(std::uint32_t v)
{
    return [v](DecodedMessage& m) { m.address = v; };
}
auto Count(std::uint32_t v)
{
    return [v](DecodedMessage& m) { m.count = v; };
}
// Sets the carried checksum and whether it matched in one step, so a case that names a checksum
// must also say whether it agreed.
auto Checksum(std::uint32_t v, bool ok)
{
    return [v, ok](DecodedMessage& m) {
        m.checksum = v;
        m.checksumOk = ok;
    };
}
// Marks a message whose kind was recognised but whose length did not fit. The cases that use it
// expect no address, count or checksum alongside it.
auto BadLength()
{
    return [](DecodedMessage& m) { m.badLength = true; };
}

// Takes the message by value, so the shared base message stays unchanged for the other cases. at()
// throws for an index past the end instead of writing outside.
Bytes WithByte(Bytes message, std::size_t at, std::uint8_t value)
{
    message.at(at) = value;
    return message;
}

// Removes one byte, so the copy is one byte shorter. The index must be below the size, or the
// erase is undefined.
Bytes WithoutByte(Bytes message, std::size_t at)
{
    message.erase(message.begin() + static_cast<std::ptrdiff_t>(at));
    return message;
}

// Each case names every field the decoder should fill for one message. The test compares all of
// them, so filling an extra field fails just as missing one does.
std::vector<DecodeCase> Cases()
{
    using K = DecodedKind;
    const auto S = Direction::Sent;
    const auto R = Direction::Received;
    // A full 4096-byte chunk of the pattern. Its CRC is the checksum that a correct write of it
    // carries.
    const Bytes chunk = test::Pattern(4096);
    const Bytes write = test::WriteOf(0x1000, chunk);
    // A write of only four bytes, to the same address that the read-request case uses.
    const Bytes small = test::WriteOf(0x22FFC, test::Pattern(4));
    const Bytes readData = test::ReadDataReply(Bytes{0x31, 0x2E, 0x30, 0x30});
    // Taken over the unpacked data, not over the framed message bytes.
    const std::uint32_t chunkCrc = SysExCrc32(chunk);
    return {
        {"IdentityRequestSent", S, test::Built([](auto out) { return BuildIdentityRequest(out); }),
         Expect(K::IdentityRequest)},
        {"IdentityReplySent", S, test::Built([](auto out) { return BuildIdentityReply(out, 0x62); }),
         Expect(K::IdentityReply, Model(0x62))},
        {"AcknowledgementRefused", S, test::Built([](auto out) { return BuildAcknowledgement(out, MODEL, 1); }),
         Expect(K::Acknowledgement, Model(MODEL), Command(0), Status(1))},
        {"ModeQuery", S, test::Built([](auto out) { return BuildModeQuery(out, MODEL); }),
         Expect(K::ModeQuery, Model(MODEL), Command(1))},
        {"Finish", S, test::Built([](auto out) { return BuildFinish(out, MODEL); }),
         Expect(K::Finish, Model(MODEL), Command(4))},
        {"EraseLastSectors", S, test::Built([](auto out) { return BuildErase(out, MODEL, 0x3FC000, 0x4000); }),
         Expect(K::Erase, Model(MODEL), Command(0x0A), Address(0x3FC000), Count(0x4000))},
        {"ReadRequestOfTheStamp", S, test::Built([](auto out) { return BuildReadRequest(out, MODEL, 0x22FFC, 4); }),
         Expect(K::ReadRequest, Model(MODEL), Command(0x60), Address(0x22FFC), Count(4))},
        {"WriteOfAFullChunk", S, write,
         Expect(K::Write, Model(MODEL), Command(2), Address(0x1000), Count(4096), Checksum(chunkCrc, true))},
        {"WriteOfAShortGroup", S, small,
         Expect(K::Write, Model(MODEL), Command(2), Address(0x22FFC), Count(4),
                Checksum(SysExCrc32(test::Pattern(4)), true))},
        // The last data byte changed: the carried checksum no longer matches.
        {"WriteWithDataThatFailsItsChecksum", S, WithByte(write, write.size() - 7, write[write.size() - 7] ^ 1),
         Expect(K::Write, Model(MODEL), Command(2), Address(0x1000), Count(4096), Checksum(chunkCrc, false))},
        {"WriteMissingAByte", S, WithoutByte(write, 100), Expect(K::Write, Model(MODEL), Command(2), BadLength())},
        {"WriteCutAfterItsHeader", S, Bytes{0xF0, 0x52, 0x00, MODEL, 0x02, 0x00, 0x20, 0xF7},
         Expect(K::Write, Model(MODEL), Command(2), BadLength())},
        {"EraseTooShort", S, Bytes{0xF0, 0x52, 0x00, MODEL, 0x0A, 0x00, 0xF7},
         Expect(K::Erase, Model(MODEL), Command(0x0A), BadLength())},
        {"AcknowledgementTooLong", S, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0x00, 0x00, 0xF7},
         Expect(K::Acknowledgement, Model(MODEL), Command(0), BadLength())},
        {"UnknownCommandSent", S, Bytes{0xF0, 0x52, 0x00, MODEL, 0x33, 0xF7},
         Expect(K::Other, Model(MODEL), Command(0x33))},
        {"AnotherManufacturer", S, Bytes{0xF0, 0x43, 0x00, MODEL, 0x02, 0xF7}, Expect(K::Other)},
        {"UniversalOtherSubCommand", R, Bytes{0xF0, 0x7E, 0x00, 0x06, 0x03, 0xF7}, Expect(K::Other)},
        {"TooShortForAHeader", R, Bytes{0xF0, 0x52, 0x00, 0xF7}, Expect(K::Other)},
        {"NoEnd", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0x00}, Expect(K::Malformed)},
        {"NoStart", R, Bytes{0x52, 0x00, MODEL, 0x00, 0x00, 0xF7}, Expect(K::Malformed)},
        {"HighByteInside", R, Bytes{0xF0, 0x52, 0x00, 0x80, 0x00, 0x00, 0xF7}, Expect(K::Malformed)},
        {"Empty", R, Bytes{}, Expect(K::Malformed)},
        {"OneByte", R, Bytes{0xF0}, Expect(K::Malformed)},
        // Byte 2 is never examined on what the unit sends.
        {"IdentityRequestReceived", R, Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, Expect(K::IdentityRequest)},
        {"IdentityReplyReceived", R,
         Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7},
         Expect(K::IdentityReply, Model(0x62))},
        {"IdentityReplyWithoutFamily", R, Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0xF7},
         Expect(K::IdentityReply, BadLength())},
        // The same seven bytes are an Acknowledgement one way and a status reply the other.
        {"StatusAccepted", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0x00, 0xF7},
         Expect(K::StatusReply, Model(MODEL), Command(0), Status(0))},
        {"StatusNotInUpdateMode", R, Bytes{0xF0, 0x52, 0x00, 0x62, 0x00, 0x0B, 0xF7},
         Expect(K::StatusReply, Model(0x62), Command(0), Status(0x0B))},
        {"StatusWithoutItsCode", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0xF7},
         Expect(K::StatusReply, Model(MODEL), Command(0), BadLength())},
        {"DoneReply", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x02, 0xF7}, Expect(K::DoneReply, Model(MODEL), Command(2))},
        {"UnitCommand05", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x05, 0xF7},
         Expect(K::UnitCommand, Model(MODEL), Command(5))},
        {"UnitCommand01IsNotAModeQuery", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x01, 0xF7},
         Expect(K::UnitCommand, Model(MODEL), Command(1))},
        {"ReadDataOfTheStamp", R, readData,
         Expect(K::ReadData, Model(MODEL), Command(0x60), Count(4),
                Checksum(SysExCrc32(Bytes{0x31, 0x2E, 0x30, 0x30}), true))},
        {"ReadDataCutShort", R, WithoutByte(readData, 12),
         Expect(K::ReadData, Model(MODEL), Command(0x60), BadLength())},
        // Byte 5 is not 0x04: no data, whatever follows.
        {"ReadReplyWithoutData", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x60, 0x00, 0xF7},
         Expect(K::Other, Model(MODEL), Command(0x60))},
        {"ReadDataHeaderOnly", R, Bytes{0xF0, 0x52, 0x00, MODEL, 0x60, 0x04, 0xF7},
         Expect(K::ReadData, Model(MODEL), Command(0x60), BadLength())},
        // A length that claims more than the message holds is never read past.
        {"ReadDataClaimingTooMuch", R,
         Bytes{0xF0, 0x52, 0x00, MODEL, 0x60, 0x04, 0x30, 0, 0, 0x7F, 0x7F, 1, 2, 3, 4, 5, 0xF7},
         Expect(K::ReadData, Model(MODEL), Command(0x60), BadLength())},
    };
}

// Parameterised fixture with no state of its own; each row from Cases() becomes one test.
class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheKindAndExactlyTheFieldsTheMessageCarries)
{
    const DecodeCase& c = GetParam();
    // A copy of exactly the message's size, so a sanitizer catches any read past it.
    const std::vector<std::uint8_t> exact(c.message.begin(), c.message.end());
    // The decoder reads the exact-size copy, not the case's own vector.
    const DecodedMessage got = DecodeMessage(c.direction, exact);
    const DecodedMessage& want = c.expected;
    // Kinds are compared by name, so a failure prints a readable kind rather than a number.
    EXPECT_EQ(KindName(got.kind), KindName(want.kind));
    // Every field is compared, not only the ones the kind uses. A decoder that fills a field the
    // message does not carry fails here.
    EXPECT_EQ(got.badLength, want.badLength);
    EXPECT_EQ(got.model, want.model);
    EXPECT_EQ(got.command, want.command);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.checksum, want.checksum);
    EXPECT_EQ(got.checksumOk, want.checksumOk);
}

// The lambda turns each case's name into the test name, so a failure reads, for example,
// Messages/Decoding.NoEnd.
INSTANTIATE_TEST_SUITE_P(Messages, Decoding, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

// Casts each integer from 0 up to Malformed to a kind and requires its name to read back to that
// same kind. The failure output shows the name that did not round-trip.
TEST(KindNames, RoundTripAndRefuseUnknownNames)
{
    for (int k = 0; k <= static_cast<int>(DecodedKind::Malformed); ++k) {
        const auto kind = static_cast<DecodedKind>(k);
        EXPECT_EQ(KindFromName(KindName(kind)), std::optional<DecodedKind>(kind)) << KindName(kind);
    }
    // The enum spelling Write is refused. Names are matched exactly, and the record's lines spell
    // kinds in lower case, such as write.
    EXPECT_EQ(KindFromName("Write"), std::nullopt);
    // An empty name matches no kind.
    EXPECT_EQ(KindFromName(""), std::nullopt);
}

} // namespace
} // namespace dravo::record
