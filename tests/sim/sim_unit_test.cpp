/*
 * Tests in this file check CSimUnit, a simulated device with a flash array that takes SysEx
 * messages at a given virtual time, queues its answers with due times and hands them out through
 * PopDue. Most checks go through Exchange and so see every answer whatever its timing, while the
 * timing tests call Receive and Drain with explicit times. Cases cover identity, mode and finish
 * queries, packed and checksummed writes, sector erases, reads, the Record of what arrived,
 * configured faults and injected messages. Each case builds a fresh unit, so no flash or counter
 * state carries over.
 */
#include "protocol/sysex_codec.h"
#include "sim/message_kind.h"
#include "sim/sim_unit.h"
#include "tests/sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>

namespace dravo::sim::test {
namespace {

// Byte i is seed + 37 * i taken mod 256, e.g. Pattern(3, 1) gives 1, 38, 75; since 37 is odd no
// value repeats within 256 bytes, so a shifted or misplaced byte shows up.
Bytes Pattern(std::size_t length, std::uint8_t seed)
{
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 37);
    return data;
}

bool AllBytes(std::span<const std::uint8_t> range, std::uint8_t value)
{
    return std::all_of(range.begin(), range.end(), [value](std::uint8_t b) { return b == value; });
}

TEST(SimUnit, AnswersIdentityRequestWithItsFamilyCode)
{
    UnitConfig config;
    config.model = 0x62;
    config.identityManufacturer = 0x41;
    CSimUnit unit(config);
    const auto answers = Exchange(unit, IdentityRequestMessage());
    ASSERT_EQ(answers.size(), 1u);
    // The configured manufacturer 0x41 and model 0x62 show up at offsets 5 and 6 of the reply.
    const Bytes expected{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0x62, 0x00, 0x00, 0x00, 0x7F, 0x53, 0x49, 0x4D, 0xF7};
    EXPECT_EQ(answers[0], expected);
}

TEST(SimUnit, ModeQueryAndFinishReportTheUpdateMode)
{
    for (const bool updateMode : {true, false}) {
        UnitConfig config;
        config.updateMode = updateMode;
        CSimUnit unit(config);
        // Both the mode query 0x01 and the finish command 0x04 answer with the same status, OK in
        // update mode and NOT_IN_UPDATE_MODE otherwise.
        const std::uint8_t expected = updateMode ? STATUS_OK : STATUS_NOT_IN_UPDATE_MODE;
        EXPECT_EQ(Exchange(unit, UnitCommandMessage(MODEL, 0x01)), std::vector<Bytes>{StatusReply(expected)});
        EXPECT_EQ(Exchange(unit, UnitCommandMessage(MODEL, 0x04)), std::vector<Bytes>{StatusReply(expected)});
    }
}

TEST(SimUnit, StoresAGoodWriteAndAcceptsIt)
{
    CSimUnit unit;
    const Bytes data = Pattern(4096, 3);
    // 4096 bytes at 0x3FF000 end exactly at 0x400000, the flash top the range cases below work
    // against; everything below stays at the default 0xFF.
    EXPECT_EQ(Exchange(unit, WriteMessage(0x3FF000, data)), std::vector<Bytes>{StatusReply(STATUS_OK)});
    EXPECT_TRUE(std::equal(data.begin(), data.end(), unit.Flash().begin() + 0x3FF000));
    EXPECT_TRUE(AllBytes(unit.Flash().first(0x3FF000), 0xFF));
    ASSERT_EQ(unit.Record().writes.size(), 1u);
    EXPECT_EQ(unit.Record().writes[0].address, 0x3FF000u);
    EXPECT_EQ(unit.Record().writes[0].length, 4096u);
}

TEST(SimUnit, CanAcceptAWriteWithTheDoneReply)
{
    UnitConfig config;
    config.doneReplyForWrite = true;
    CSimUnit unit(config);
    const Bytes data = Pattern(10, 1);
    const Bytes done{0xF0, 0x52, 0x00, MODEL, 0x02, 0xF7};
    // With doneReplyForWrite the write is acknowledged by this 6-byte message carrying command
    // 0x02 instead of a status reply, and the data is still stored.
    EXPECT_EQ(Exchange(unit, WriteMessage(0, data)), std::vector<Bytes>{done});
    EXPECT_TRUE(std::equal(data.begin(), data.end(), unit.Flash().begin()));
}

// Each bad write is answered with an error status and stores nothing.
TEST(SimUnit, RefusesBadWritesWithoutStoringThem)
{
    const Bytes data = Pattern(100, 9);
    const Bytes good = WriteMessage(0x1000, data);
    // A write frame ends in 5 checksum bytes and F7, so crcPos is the first checksum byte; the 100
    // data bytes pack into 14 groups of 8 plus 3 bytes starting at offset 12, with the length's
    // two 7-bit groups at 10 and 11.
    const std::size_t crcPos = good.size() - 6;

    struct Case {
        const char* name;
        Bytes message;
        std::uint8_t status;
    };
    std::vector<Case> cases;
    {
        Bytes m = good;
        m[crcPos] ^= 0x01;
        cases.push_back({"checksum", m, STATUS_BAD_CHECKSUM});
    }
    {
        Bytes m = good;
        m[13] ^= 0x01; // one data bit changed in transit
        cases.push_back({"data bit", m, STATUS_BAD_CHECKSUM});
    }
    {
        Bytes m = good;
        m[10] = 0x65; // says 101 bytes, carries 100
        cases.push_back({"length above data", m, STATUS_BAD_FORMAT});
    }
    {
        Bytes m = good;
        m.erase(m.begin() + 12); // one packed byte missing
        cases.push_back({"packed data short", m, STATUS_BAD_FORMAT});
    }
    {
        Bytes m = good;
        // A zero length is malformed even though data follows.
        m[10] = 0;
        m[11] = 0;
        cases.push_back({"length zero", m, STATUS_BAD_FORMAT});
    }
    {
        const Bytes big = Pattern(4097, 2);
        // Sized for the 12-byte header, the packed data and the 6 trailing bytes; 4097 is one over
        // the 4096 the unit takes in one write.
        Bytes m(PackedLength(4097) + 18);
        BuildWrite(m, MODEL, 0, big);
        cases.push_back({"length 4097", m, STATUS_BAD_FORMAT});
    }
    {
        // 100 = 14 * 7 + 2: the last group's high byte has bits 4..0 for missing bytes.
        Bytes m = good;
        // Offset 12 + 14 * 8 = 124 is the high-bit byte of that last two-byte group.
        m[12 + 14 * 8] |= 0x01;
        cases.push_back({"padding bit set", m, STATUS_BAD_FORMAT});
    }
    // FLASH_SIZE - 99 plus 100 bytes runs one byte past the end.
    cases.push_back({"past the end of flash", WriteMessage(FLASH_SIZE - 99, data), STATUS_OUT_OF_RANGE});
    // 0xFFFFFFF0 + 100 overflows 32 bits to 0x54, which must still count as out of range.
    cases.push_back({"address wraps", WriteMessage(0xFFFFFFF0u, data), STATUS_OUT_OF_RANGE});
    // Command 0x02 with a single payload byte is too short to hold a write.
    cases.push_back({"too short for a write", Bytes{0xF0, 0x52, 0x00, MODEL, 0x02, 0x00, 0xF7}, STATUS_BAD_FORMAT});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimUnit unit;
        EXPECT_EQ(Exchange(unit, c.message), std::vector<Bytes>{StatusReply(c.status)});
        EXPECT_TRUE(AllBytes(unit.Flash(), 0xFF));
    }
}

// Messages the unit cannot take for its own get no answer at all.
TEST(SimUnit, IgnoresBadFramingAndOtherModels)
{
    const Bytes good = WriteMessage(0, Pattern(8, 1));
    struct Case {
        const char* name;
        Bytes message;
        MessageKind kind;
    };
    Bytes highByte = good;
    // Setting the top bit of a byte inside the frame makes it invalid SysEx; the last two cases
    // are well framed but not for this unit, and every case is still counted once under its kind
    // in the Record.
    highByte[14] |= 0x80;
    Bytes noEnd = good;
    noEnd.back() = 0x00;
    Bytes noStart = good;
    noStart.front() = 0x00;
    const Case cases[] = {
        {"byte above 0x7F inside", highByte, MessageKind::Malformed},
        {"no F7", noEnd, MessageKind::Malformed},
        {"no F0", noStart, MessageKind::Malformed},
        {"another model", WriteMessage(0, Pattern(8, 1), 0x62), MessageKind::Write},
        {"unknown command", UnitCommandMessage(MODEL, 0x33), MessageKind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimUnit unit;
        EXPECT_TRUE(Exchange(unit, c.message).empty());
        EXPECT_EQ(unit.Record().Count(c.kind), 1u);
        EXPECT_TRUE(AllBytes(unit.Flash(), 0xFF));
    }
}

TEST(SimUnit, NotInUpdateModeRefusesFlashWork)
{
    UnitConfig config;
    config.updateMode = false;
    CSimUnit unit(config);
    // Reads are refused too, not only writes and erases.
    const Bytes refused{StatusReply(STATUS_NOT_IN_UPDATE_MODE)};
    EXPECT_EQ(Exchange(unit, WriteMessage(0, Pattern(8, 1))), std::vector<Bytes>{refused});
    EXPECT_EQ(Exchange(unit, EraseMessage(0, 0x1000)), std::vector<Bytes>{refused});
    EXPECT_EQ(Exchange(unit, ReadMessage(0, 4)), std::vector<Bytes>{refused});
    EXPECT_TRUE(AllBytes(unit.Flash(), 0xFF));
}

TEST(SimUnit, WritingUnerasedFlashOnlyClearsBits)
{
    CSimUnit unit;
    const Bytes first{0x3C, 0xFF, 0x00};
    const Bytes second{0xC3, 0x0F, 0xFF};
    Exchange(unit, WriteMessage(0x2000, first));
    // The unit accepts it, as NOR flash does; the result shows in the flash.
    EXPECT_EQ(Exchange(unit, WriteMessage(0x2000, second)), std::vector<Bytes>{StatusReply(STATUS_OK)});
    // Writing ANDs the new bytes into the old: 0x3C & 0xC3 = 0x00, 0xFF & 0x0F = 0x0F, 0x00 & 0xFF
    // = 0x00.
    EXPECT_EQ(Bytes(unit.Flash().begin() + 0x2000, unit.Flash().begin() + 0x2003), (Bytes{0x00, 0x0F, 0x00}));

    // After erasing the 4 KiB sector the same write gives back the exact bytes.
    Exchange(unit, EraseMessage(0x2000, 0x1000));
    Exchange(unit, WriteMessage(0x2000, second));
    EXPECT_EQ(Bytes(unit.Flash().begin() + 0x2000, unit.Flash().begin() + 0x2003), second);
}

TEST(SimUnit, ErasesWholeAlignedSectorsOnly)
{
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t size;
        std::uint8_t status;
    };
    // Sectors are 0x1000 bytes; a size of zero counts as unaligned, 0x3FC000 + 0x5000 ends past
    // 0x400000, and 0xFFFFF000 + 0x2000 wraps to 0x1000, which must not pass as in range.
    const Case cases[] = {
        {"one sector", 0x0A4000, 0x1000, STATUS_OK},
        {"the last sectors", 0x3FC000, 0x4000, STATUS_OK},
        {"unaligned address", 0x0A4800, 0x1000, STATUS_UNALIGNED},
        {"unaligned size", 0x0A4000, 0x1800, STATUS_UNALIGNED},
        {"size zero", 0x0A4000, 0, STATUS_UNALIGNED},
        {"past the end", 0x3FC000, 0x5000, STATUS_OUT_OF_RANGE},
        {"address wraps", 0xFFFFF000u, 0x2000, STATUS_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitConfig config;
        // Filling with 0x00 makes the erased 0xFF bytes stand apart from the untouched ones.
        config.fill = 0x00;
        CSimUnit unit(config);
        EXPECT_EQ(Exchange(unit, EraseMessage(c.address, c.size)), std::vector<Bytes>{StatusReply(c.status)});
        const auto flash = unit.Flash();
        if (c.status == STATUS_OK) {
            EXPECT_TRUE(AllBytes(flash.subspan(c.address, c.size), 0xFF));
            EXPECT_TRUE(AllBytes(flash.first(c.address), 0x00));
            EXPECT_TRUE(AllBytes(flash.subspan(c.address + c.size), 0x00));
        } else {
            EXPECT_TRUE(AllBytes(flash, 0x00));
        }
    }
}

// Unpacks a read data reply the way the protocol describes it.
Bytes ReadReplyData(const Bytes& reply)
{
    // The count travels as two 7-bit groups at offsets 9 and 10, low first: 1000 is sent as 0x68,
    // 0x07, since 0x07 * 128 + 0x68 = 1000.
    const std::uint32_t length = std::uint32_t{reply.at(9)} | std::uint32_t{reply.at(10)} << 7;
    const std::uint32_t packed = PackedLength(length);
    // An 11-byte header, the packed data, 5 checksum bytes and F7.
    EXPECT_EQ(reply.size(), 11 + packed + 6);
    Bytes data(length);
    Unpack8to7(data, std::span(reply).subspan(11, packed));
    // The five bytes after the packed data must decode to the value SysExCrc32 gives for the
    // unpacked bytes.
    const std::uint32_t crc = Decode7x5(std::span(reply).subspan(11 + packed).first<5>());
    EXPECT_EQ(crc, SysExCrc32(data));
    return data;
}

TEST(SimUnit, ReadRequestReturnsTheFlashBytes)
{
    CSimUnit unit;
    const Bytes stamp{0x31, 0x2E, 0x30, 0x30};
    // Program writes flash directly, with no message and no answer.
    ASSERT_TRUE(unit.Program(0x22FFC, stamp));
    const auto answers = Exchange(unit, ReadMessage(0x22FFC, 4));
    ASSERT_EQ(answers.size(), 1u);
    const Bytes& reply = answers[0];
    // Command 0x60 sits at offset 4, and offsets 9 and 10 give the count 4.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 11),
              (Bytes{0xF0, 0x52, 0x00, MODEL, 0x60, 0x04, 0x30, 0x00, 0x00, 0x04, 0x00}));
    EXPECT_EQ(ReadReplyData(reply), stamp);

    // A 1000-byte read spans many 8-byte groups and still fits in one reply.
    const Bytes data = Pattern(1000, 5);
    ASSERT_TRUE(unit.Program(0x100000, data));
    const auto longer = Exchange(unit, ReadMessage(0x100000, 1000));
    ASSERT_EQ(longer.size(), 1u);
    EXPECT_EQ(ReadReplyData(longer[0]), data);
}

TEST(SimUnit, RefusesReadsItCannotServe)
{
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t count;
        std::uint8_t status;
    };
    // The unit serves 1 to 4096 bytes per read; FLASH_SIZE - 2 with 4 bytes runs 2 bytes past the
    // end.
    const Case cases[] = {
        {"count zero", 0, 0, STATUS_BAD_FORMAT},
        {"count above 4096", 0, 4097, STATUS_BAD_FORMAT},
        {"past the end", FLASH_SIZE - 2, 4, STATUS_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimUnit unit;
        EXPECT_EQ(Exchange(unit, ReadMessage(c.address, c.count)), std::vector<Bytes>{StatusReply(c.status)});
    }
}

TEST(SimUnit, RecordsTheUpdatersAnswers)
{
    CSimUnit unit;
    // Status messages from the updater are recorded as acks in arrival order, and an identity
    // reply by its byte at offset 6; only the two status messages count as Acknowledgement.
    Exchange(unit, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0x00, 0xF7});
    Exchange(unit, Bytes{0xF0, 0x52, 0x00, MODEL, 0x00, 0x01, 0xF7});
    Exchange(unit, Bytes{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7});
    EXPECT_EQ(unit.Record().acks, (Bytes{0x00, 0x01}));
    EXPECT_EQ(unit.Record().identityReplies, Bytes{0x62});
    EXPECT_EQ(unit.Record().Count(MessageKind::Acknowledgement), 2u);
}

TEST(SimUnitFaults, RefusesTheChosenWritesThenAcceptsAgain)
{
    UnitConfig config;
    // This fault refuses writes 2, 3 and 4, counting from 1, with status 0x07, after which the
    // unit answers normally again.
    config.faults.push_back({MessageKind::Write, 2, 3, FaultAction::Refuse, 0x07, 0, {}});
    CSimUnit unit(config);
    const Bytes data = Pattern(16, 4);
    std::vector<std::uint8_t> statuses;
    for (int i = 0; i < 6; ++i) {
        const auto answers = Exchange(unit, WriteMessage(0x1000 * static_cast<std::uint32_t>(i), data));
        ASSERT_EQ(answers.size(), 1u);
        // Offset 5 of a status reply is the status.
        statuses.push_back(answers[0][5]);
    }
    EXPECT_EQ(statuses, (Bytes{0x00, 0x07, 0x07, 0x07, 0x00, 0x00}));
    // A refused chunk is not stored.
    EXPECT_TRUE(AllBytes(unit.Flash().subspan(0x1000, 0x3000), 0xFF));
    // The fifth write, at 0x4000, is stored again.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), unit.Flash().begin() + 0x4000));
}

TEST(SimUnitFaults, DropsTheAnswerButDoesTheWork)
{
    UnitConfig config;
    config.faults.push_back({MessageKind::Erase, 1, 1, FaultAction::Drop, 0, 0, {}});
    config.fill = 0x00;
    CSimUnit unit(config);
    // The first erase goes unanswered but its sector is still erased; the second gets its usual
    // OK.
    EXPECT_TRUE(Exchange(unit, EraseMessage(0, 0x1000)).empty());
    EXPECT_TRUE(AllBytes(unit.Flash().first(0x1000), 0xFF));
    EXPECT_EQ(Exchange(unit, EraseMessage(0x1000, 0x1000)), std::vector<Bytes>{StatusReply(STATUS_OK)});
}

TEST(SimUnitFaults, CorruptsTheChecksumOfAReadReply)
{
    UnitConfig config;
    config.faults.push_back({MessageKind::ReadRequest, 1, 1, FaultAction::CorruptChecksum, 0, 0, {}});
    CSimUnit unit(config);
    const auto answers = Exchange(unit, ReadMessage(0, 4));
    ASSERT_EQ(answers.size(), 1u);
    const Bytes& reply = answers[0];
    // 11 header bytes, 5 packed bytes for the 4 data bytes, 5 checksum bytes and F7 make 22, so
    // the checksum starts at offset 16.
    ASSERT_EQ(reply.size(), 22u);
    const Bytes data(4, 0xFF);
    EXPECT_NE(Decode7x5(std::span(reply).subspan(16).first<5>()), SysExCrc32(data));
    // The corrupted checksum keeps every byte between F0 and F7 below 0x80, so the reply is still
    // valid SysEx.
    EXPECT_TRUE(std::all_of(reply.begin() + 1, reply.end() - 1, [](std::uint8_t b) { return b < 0x80; }));
}

TEST(SimUnitFaults, ReplacesAnAnswer)
{
    const Bytes replacement{0xF0, 0x52, 0x00, MODEL, 0x60, 0x05, 0xF7};
    UnitConfig config;
    config.faults.push_back({MessageKind::ReadRequest, 1, 1, FaultAction::Replace, 0, 0, replacement});
    CSimUnit unit(config);
    // The replacement is sent as given, in place of the read reply.
    EXPECT_EQ(Exchange(unit, ReadMessage(0, 4)), std::vector<Bytes>{replacement});
}

TEST(SimUnitFaults, GoesSilentAfterTheGivenNumberOfMessages)
{
    UnitConfig config;
    config.silentAfter = 2;
    CSimUnit unit(config);
    EXPECT_EQ(Exchange(unit, UnitCommandMessage(MODEL, 0x01)).size(), 1u);
    EXPECT_EQ(Exchange(unit, IdentityRequestMessage()).size(), 1u);
    // After two messages the unit answers nothing and does nothing: the write below is not stored,
    // and both ignored messages count as unanswered.
    EXPECT_TRUE(Exchange(unit, IdentityRequestMessage()).empty());
    EXPECT_TRUE(Exchange(unit, WriteMessage(0, Pattern(4, 0))).empty());
    EXPECT_TRUE(AllBytes(unit.Flash(), 0xFF));
    EXPECT_EQ(unit.Record().unanswered, 2u);
}

TEST(SimUnitFaults, InjectsUnsolicitedMessagesBeforeTheAnswer)
{
    UnitConfig config;
    config.injections.push_back({0, IdentityRequestMessage()});
    config.injections.push_back({2, UnitCommandMessage(MODEL, 0x05)});
    CSimUnit unit(config);
    // An injection with 0 goes out before any message arrives; one with 2 goes out right ahead of
    // the answer to the second message.
    EXPECT_EQ(Drain(unit, 0), std::vector<Bytes>{IdentityRequestMessage()});
    EXPECT_EQ(Exchange(unit, UnitCommandMessage(MODEL, 0x01)).size(), 1u);
    const auto answers = Exchange(unit, UnitCommandMessage(MODEL, 0x01));
    EXPECT_EQ(answers, (std::vector<Bytes>{UnitCommandMessage(MODEL, 0x05), StatusReply(STATUS_OK)}));
}

TEST(SimUnitTiming, AnswersWhenTransferAndWorkAreDone)
{
    UnitConfig config;
    config.timing.bytesPerSecond = 1000; // 1 ms per byte
    config.timing.replyDelayMs = 5;
    config.timing.eraseMsPer4K = 10;
    config.timing.writeMsPerChunk = 7;
    CSimUnit unit(config);

    // Erase of 4 sectors at t=100: 5 + 40 ms of work, then 7 bytes on the line.
    unit.Receive(EraseMessage(0, 0x4000), 100);
    // Erase at 100: 5 ms reply delay plus 4 sectors at 10 ms makes 145, and the 7-byte reply at 1
    // ms a byte is due at 152.
    EXPECT_EQ(unit.NextDue(), 152u);
    EXPECT_TRUE(Drain(unit, 151).empty());
    EXPECT_EQ(Drain(unit, 152).size(), 1u);

    // Two messages at once are handled one after the other.
    unit.Receive(WriteMessage(0x10000, Pattern(4, 1)), 200);
    unit.Receive(WriteMessage(0x20000, Pattern(4, 1)), 200);
    // Each write takes 5 + 7 = 12 ms of work and its 7-byte reply 7 ms on the line; the second
    // write's work starts only after the first's ends at 212, so its answer is due at 200 + 24 + 7
    // = 231.
    EXPECT_EQ(unit.NextDue(), 200u + 12 + 7);
    Drain(unit, 219);
    EXPECT_EQ(unit.NextDue(), 200u + 24 + 7);
    // At 1000 bytes a second, 4700 bytes take 4700 ms.
    EXPECT_EQ(unit.TransferMs(4700), 4700u);
}

TEST(SimUnitTiming, DelayedAnswerDoesNotHoldUpTheNext)
{
    UnitConfig config;
    config.faults.push_back({MessageKind::ModeQuery, 1, 1, FaultAction::Delay, 0, 1200, {}});
    CSimUnit unit(config);
    unit.Receive(UnitCommandMessage(MODEL, 0x01), 0);
    unit.Receive(UnitCommandMessage(MODEL, 0x04), 10);
    // The query at 10 is answered at once although the first one, delayed 1200 ms from time 0, is
    // still held.
    EXPECT_EQ(Drain(unit, 10).size(), 1u);
    EXPECT_TRUE(Drain(unit, 1199).empty());
    EXPECT_EQ(Drain(unit, 1200).size(), 1u);
}

TEST(SimUnit, DumpsItsFlash)
{
    CSimUnit unit;
    const Bytes data = Pattern(64, 7);
    ASSERT_TRUE(unit.Program(0x3FFFC0, data));
    // 0x3FFFC0 + 64 ends exactly at 0x400000; one byte higher runs past the end and is refused.
    EXPECT_FALSE(unit.Program(0x3FFFC1, data));

    Bytes dump(FLASH_SIZE);
    ASSERT_TRUE(unit.DumpFlash(dump));
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), unit.Flash().begin()));
    Bytes small(16);
    // DumpFlash refuses a span smaller than the flash.
    EXPECT_FALSE(unit.DumpFlash(small));

    const auto path = std::filesystem::temp_directory_path() /
                      ("sim_flash_" + std::to_string(reinterpret_cast<std::uintptr_t>(&unit)) + ".bin");
    ASSERT_TRUE(unit.DumpFlashToFile(path.string().c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), FLASH_SIZE);
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Bytes read(FLASH_SIZE);
    EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), read.size());
    std::fclose(file);
    std::filesystem::remove(path);
    EXPECT_EQ(read, dump);
}

} // namespace
} // namespace dravo::sim::test
