// One unit's run from the terminal when it never gets to the unit: how the
// record ends, what is printed after it and the exit status.
#include "app/cli/unit_run.h"

#include "res/resource.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dravo::cli {
namespace {

// No port has this number, so the output port's open is refused.
constexpr std::int32_t NO_SUCH_PORT = 99;

class UnitRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "unit-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_out = std::tmpfile();
        ASSERT_NE(m_out, nullptr);
    }
    void TearDown() override
    {
        if (m_out != nullptr)
            std::fclose(m_out);
        std::filesystem::remove_all(m_folder);
    }

    // The run's notes are kept, not printed.
    CUnitRun MakeRun()
    {
        return CUnitRun("", [this](const std::string& line) { m_notes.push_back(line); });
    }
    std::unique_ptr<CCliSession> Session(const CliOptions& options) const
    {
        return std::make_unique<CTerminalSession>(m_out, m_out, false, UnitWork(options));
    }
    std::string LastRecordLine() const
    {
        const std::vector<std::string> lines = test::FileLines(RecordPath());
        return lines.empty() ? std::string() : lines.back();
    }
    std::filesystem::path RecordPath() const { return m_folder / "run.jsonl"; }

    std::filesystem::path m_folder;
    std::FILE* m_out = nullptr;
    std::vector<std::string> m_notes;
};

// A port refused at the start fails an update and a check alike: the check
// never asked the unit anything, so it has nothing "checked" to say.
TEST_F(UnitRunTest, APortRefusedAtTheStartFailsAnUpdateAndACheckAlike)
{
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "update");
        CliOptions options;
        options.check = check;
        options.paced = true; // no arrival thread: the port is what fails
        CUnitRun run = MakeRun();
        ASSERT_TRUE(run.OpenRecord(RecordPath().string()));
        EXPECT_FALSE(run.Start(Session(options), options, NO_SUCH_PORT, NO_SUCH_PORT));
        const volatile std::sig_atomic_t interrupted = 0;
        EXPECT_FALSE(WaitForRuns(std::span(&run, 1), interrupted));
        const UnitEnd end = run.Finish(false);

        EXPECT_EQ(end.status, EXIT_FAILED);
        EXPECT_EQ(end.errorText, IDS_CANT_OPEN_MIDI_OUT);
        EXPECT_FALSE(end.check.has_value());
        // What to do next, and where the record is.
        EXPECT_NE(end.guidance.find("Nothing on the unit was erased"), std::string::npos) << end.guidance;
        EXPECT_NE(end.guidance.find(RecordPath().string()), std::string::npos) << end.guidance;
        const std::string last = LastRecordLine();
        EXPECT_NE(last.find("\"outcome\":\"failed\""), std::string::npos) << last;
        EXPECT_NE(last.find("Can't open MIDI Out device."), std::string::npos) << last;
    }
}

// An interrupt before the start: the record says so, and so does the status.
TEST_F(UnitRunTest, AnInterruptBeforeTheStartEndsTheRunInterrupted)
{
    CUnitRun run = MakeRun();
    ASSERT_TRUE(run.OpenRecord(RecordPath().string()));
    const volatile std::sig_atomic_t interrupted = 1;
    EXPECT_TRUE(WaitForRuns(std::span(&run, 1), interrupted));
    const UnitEnd end = run.Finish(true);
    EXPECT_EQ(end.status, EXIT_INTERRUPTED);
    EXPECT_NE(LastRecordLine().find("\"outcome\":\"interrupted\""), std::string::npos) << LastRecordLine();
}

} // namespace
} // namespace dravo::cli
