// The unit's flash and record written when the last port closes, and the
// options that set the unit up.
#include "sim_dll_fixture.h"

#include "protocol/messages.h"
#include "sim/sim_config.h"
#include "sim/sim_unit.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace simdll_test {
namespace {

// The model byte the updater's messages carry; the comparison at the end of the file treats it as
// the default unit family.
constexpr std::uint8_t MODEL = 0x64;
constexpr std::uint32_t ADDRESS = 0x10000;

// Points the simulated DLL's flash dump and record at temporary files. They are deleted before and
// after each test, so a file left from an earlier run cannot satisfy a check.
class FlashDump : public SimDllTest {
protected:
    void SetUp() override
    {
        SimDllTest::SetUp();
        m_dump = TempPath("flash.bin");
        m_record = TempPath("record.txt");
        DeleteFileA(m_dump.c_str());
        DeleteFileA(m_record.c_str());
        // Set before any port opens; the tests expect both files to be written at the last close.
        SetVariable("LUMORA_SIM_DUMP", m_dump.c_str());
        SetVariable("LUMORA_SIM_RECORD", m_record.c_str());
    }
    void TearDown() override
    {
        DeleteFileA(m_dump.c_str());
        DeleteFileA(m_record.c_str());
        SimDllTest::TearDown();
    }

    // An erase of one sector and a write into it, as the updater builds them.
    static std::vector<std::vector<std::uint8_t>> EraseAndWrite(const std::vector<std::uint8_t>& chunk)
    {
        // Buffers are sized to each message's maximum length, then shrunk to the length the
        // builder returns.
        std::vector<std::uint8_t> erase(dravo::ERASE_LENGTH);
        // One whole sector is erased at ADDRESS, so the write that follows lands in erased flash.
        erase.resize(dravo::BuildErase(erase, MODEL, ADDRESS, dravo::sim::SECTOR_SIZE));
        std::vector<std::uint8_t> write(dravo::SEND_BUFFER_SIZE);
        write.resize(dravo::BuildWrite(write, MODEL, ADDRESS, chunk));
        return {erase, write};
    }

    std::string m_dump;
    std::string m_record;
};

std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

TEST_F(FlashDump, EraseAndWriteShowInTheDumpAndTheRecordOnceTheLastPortCloses)
{
    const std::vector<std::uint8_t> chunk = Pattern(256);
    const auto messages = EraseAndWrite(chunk);
    ASSERT_FALSE(messages[0].empty());
    ASSERT_FALSE(messages[1].empty());

    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // Requeueing from the callback lets one 256-byte buffer take both replies, one for each
    // message.
    in.RequeueFromCallback(true);
    in.AddBuffer(256);
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    for (const auto& message : messages)
        ASSERT_EQ(SendLong(out, message), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 2));
    // The replies the simulated unit gives to these messages, compared byte for byte with what the
    // input received.
    const auto answers = UnitAnswers(messages);
    const auto events = in.Events(MIM_LONGDATA);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(events[0].bytes, answers[0]);
    EXPECT_EQ(events[1].bytes, answers[1]);

    // Closing only the input must not dump while the output is still open; the dump comes from the
    // last close.
    in.CloseAll();
    EXPECT_TRUE(ReadFile(m_dump).empty()) << "dumped while the output was still open";
    ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);

    const std::vector<std::uint8_t> dump = ReadFile(m_dump);
    // The dump is the whole flash: 0xFF everywhere except the chunk at ADDRESS.
    ASSERT_EQ(dump.size(), dravo::sim::FLASH_SIZE);
    // Exactly the chunk where it was written, erased flash everywhere else.
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), dump.begin() + ADDRESS));
    std::vector<std::uint8_t> expected(dravo::sim::FLASH_SIZE, 0xFF);
    std::copy(chunk.begin(), chunk.end(), expected.begin() + ADDRESS);
    EXPECT_TRUE(dump == expected);

    const std::vector<std::uint8_t> record = ReadFile(m_record);
    const std::string text(record.begin(), record.end());
    // One count per message kind: the erase and the write count 1, every other kind 0.
    EXPECT_EQ(text, "identity-request 0\nidentity-reply 0\nack 0\nmode-query 0\nwrite 1\nfinish 0\n"
                    "erase 1\nread-request 0\nother 0\nmalformed 0\ngarbage 0\n");
}

TEST_F(FlashDump, UnitKeepsItsFlashWhenThePortsOpenAgainAndALaterDumpReplacesTheFirst)
{
    const std::vector<std::uint8_t> chunk = Pattern(64);
    HMIDIOUT out = OpenOut();
    for (const auto& message : EraseAndWrite(chunk))
        ASSERT_EQ(SendLong(out, message), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(ReadFile(m_dump).size(), dravo::sim::FLASH_SIZE);

    // Open again and send one more message: the same unit, counted on.
    out = OpenOut();
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    const std::vector<std::uint8_t> dump = ReadFile(m_dump);
    ASSERT_EQ(dump.size(), dravo::sim::FLASH_SIZE);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), dump.begin() + ADDRESS));
    const std::vector<std::uint8_t> record = ReadFile(m_record);
    const std::string text(record.begin(), record.end());
    EXPECT_NE(text.find("identity-request 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("write 1\n"), std::string::npos) << text;
}

TEST_F(FlashDump, PathsThatCannotBeWrittenDoNotHurtTheClose)
{
    // A folder that cannot exist and an empty record path; the close must still succeed, and the
    // next open must too.
    SetVariable("LUMORA_SIM_DUMP", "Q:\\no\\such\\folder\\flash.bin");
    SetVariable("LUMORA_SIM_RECORD", "");
    HMIDIOUT out = OpenOut();
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    // And the DLL still works afterwards.
    out = OpenOut();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

struct OptionsCase {
    const char* options;
    bool accepted;
};

TEST_F(FlashDump, RefusedOptionsMakeBothOpensFailAndAreNeverReplacedByDefaults)
{
    // A refused string fails both opens. Whitespace around accepted options is allowed, and an
    // empty string means the defaults.
    const OptionsCase cases[] = {
        {"--bogus", false},
        {"--model", false},             // no value
        {"--model 0x80", false},        // out of range
        {"--exit-after-finish", false}, // means nothing inside a process
        {"--help", false},
        {"--model 0x65 --reply-ms 0", true},
        {"  --not-in-update-mode\t", true},
        {"", true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.options);
        SetVariable("LUMORA_SIM_OPTIONS", c.options);
        // Preset to a non-null value so the check can show that a failed open writes nullptr.
        HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
        HMIDIIN in = reinterpret_cast<HMIDIIN>(1);
        const MMRESULT outResult = mm.midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL);
        const MMRESULT inResult = mm.midiInOpen(&in, 0, 0, 0, CALLBACK_NULL);
        if (c.accepted) {
            EXPECT_EQ(outResult, MMSYSERR_NOERROR);
            EXPECT_EQ(inResult, MMSYSERR_NOERROR);
            EXPECT_EQ(mm.midiInClose(in), MMSYSERR_NOERROR);
            EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
        } else {
            EXPECT_EQ(outResult, MMSYSERR_ERROR);
            EXPECT_EQ(inResult, MMSYSERR_ERROR);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(in, nullptr);
        }
    }
}

TEST_F(FlashDump, OptionsSetUpTheUnitThatAnswers)
{
    SetVariable("LUMORA_SIM_OPTIONS", "--model 0x65");
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    in.RequeueFromCallback(true);
    in.AddBuffer(256);
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    std::vector<std::uint8_t> query(dravo::MODE_QUERY_LENGTH);
    query.resize(dravo::BuildModeQuery(query, 0x65));
    ASSERT_EQ(SendLong(out, query), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 1));
    const auto expected = UnitAnswers({query}, 0x65);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(in.Events(MIM_LONGDATA).at(0).bytes, expected[0]);
    // A unit of the default family would have answered differently.
    EXPECT_NE(UnitAnswers({query}, MODEL), expected);
    in.CloseAll();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

} // namespace
} // namespace simdll_test
