// The record every update keeps: where the state folder is, how it is made,
// the names of its files, the newest twenty kept, and a folder that cannot be
// used, which costs the record and nothing else.
#include "app/session/record_folder.h"
#include "app/session/update_record.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

namespace fs = std::filesystem;

// A fixed message passed to OnSent and OnReceived; the tests look only at the direction field of
// the line it produces, never at its bytes.
const std::vector<std::uint8_t> IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

// 2026-03-04 05:06:07 local time: the name holds it as written here.
std::time_t FixedTime()
{
    // mktime reads these fields as local time, so the expected file names hold in any time zone.
    // tm_year counts from 1900 and tm_mon from zero, so 2 shows as 03 in the names. tm_isdst = -1
    // lets mktime decide whether daylight saving applies rather than shifting the hour.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// directory_iterator yields entries in no fixed order, so the names are sorted before they are
// compared with a sorted expected list.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary folder and the two variables the state folder comes from, put back afterwards.
class UpdateRecordTest : public testing::Test {
protected:
    // Each variable's value, or its absence, is saved so TearDown can restore or unset it. HOME
    // then points at a folder not yet made inside the temporary root, and XDG_STATE_HOME is unset,
    // so by default the record must build its whole folder chain itself.
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // mkdtemp fills in the six X characters in place and creates a folder of that unique name;
        // folder.data() gives it the writable buffer it needs.
        std::string folder = (fs::temp_directory_path() / "record-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_root = folder;
        Set("HOME", (m_root / "home").string());
        Set("XDG_STATE_HOME", std::nullopt);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            Set(name.c_str(), value);
        std::error_code ignored;
        // Owner permissions are put back on the root before remove_all, and both calls report into
        // an ignored error_code so teardown never throws.
        fs::permissions(m_root, fs::perms::owner_all, ignored);
        fs::remove_all(m_root, ignored);
    }
    // A value overwrites any present value; nullopt removes the variable, which is not the same as
    // setting it to an empty string.
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Begins a record at the fixed time; its file, or none.
    std::optional<fs::path> Begin(CUpdateRecord& record, std::string& error)
    {
        // Every record begun through this helper gets the same clock reading, so names differ only
        // in their two-digit sequence.
        record.SetClock(&FixedTime);
        // nullopt asks for no named file, so the record picks its own file in the state folder; on
        // failure Begin fills error and the helper returns nullopt.
        if (!record.Begin(std::nullopt, error))
            return std::nullopt;
        return fs::path(record.Path());
    }

    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(UpdateRecordTest, StateFolderComesFromTheEnvironmentAndIsTheUsersAlone)
{
    struct Case {
        const char* name;
        std::optional<std::string> xdgStateHome; // relative to the temporary folder when not absolute
        fs::path expected;                       // relative to the temporary folder
        std::vector<fs::path> made;              // folders made on the way, user-only
    };
    // An absolute XDG_STATE_HOME is used directly, and both its folder and the program's folder
    // are made. Without it the record falls back to home/.local/state and makes all four folders.
    // A relative value is treated as unset; that case checks only the innermost folder's mode.
    const Case cases[] = {
        {"XDG_STATE_HOME", "/state", "state/lumora-updater", {"state", "state/lumora-updater"}},
        {"no XDG_STATE_HOME",
         std::nullopt,
         "home/.local/state/lumora-updater",
         {"home", "home/.local", "home/.local/state", "home/.local/state/lumora-updater"}},
        {"relative XDG_STATE_HOME is ignored",
         "relative/state",
         "home/.local/state/lumora-updater",
         {"home/.local/state/lumora-updater"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are removed so every case starts with no state folder, and the folders it
        // expects are made, with their modes, by this Begin.
        fs::remove_all(m_root / "home");
        fs::remove_all(m_root / "state");
        // Only an absolute value is prefixed with the root, turning "/state" into <root>/state; a
        // relative one is passed as written.
        if (c.xdgStateHome && c.xdgStateHome->front() == '/')
            Set("XDG_STATE_HOME", m_root.string() + *c.xdgStateHome);
        else
            Set("XDG_STATE_HOME", c.xdgStateHome);
        CUpdateRecord record;
        std::string error;
        const std::optional<fs::path> file = Begin(record, error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->parent_path(), m_root / c.expected);
        // The name is the fixed time as year, month, day, then hour, minute, second, then a
        // sequence that starts at 01.
        EXPECT_EQ(file->filename(), "update-20260304-050607-01.jsonl");
        for (const fs::path& folder : c.made)
            EXPECT_EQ(FileMode(m_root / folder), 0700u) << folder;
        EXPECT_EQ(FileMode(*file), 0600u);

        // One sent message and Finish give exactly two lines, the message first and the outcome
        // line last.
        record.OnSent(IDENTITY_REQUEST);
        EXPECT_TRUE(record.Finish("completed", 0));
        const std::vector<std::string> lines = FileLines(*file);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("\"dir\":\"sent\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"outcome\":\"completed\""), std::string::npos) << lines[1];
    }
}

// Twenty-five older records, a record begun now: the newest twenty stay, the
// new one among them, and files the program did not name are never touched.
TEST_F(UpdateRecordTest, KeepsTheNewestTwentyRecordsAndNothingElseIsRemoved)
{
    // The folder is made user-only beforehand, as the record itself makes it; a folder others may
    // write is refused, as the last-but-one test shows.
    const fs::path folder = m_root / "home/.local/state/lumora-updater";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> older;
    // Twenty-five names, days 01 to 25 of one month at the same time, so sorting the names sorts
    // them by age.
    for (int day = 1; day <= 25; ++day) {
        char name[48];
        std::snprintf(name, sizeof name, "update-202601%02d-120000-01.jsonl", day);
        older.emplace_back(name);
        std::ofstream(folder / name) << "{}\n";
    }
    // Names outside the record pattern (no timestamp, another extension, another name) that
    // pruning must leave in place.
    const std::vector<std::string> foreign{"notes.txt", "update-latest.jsonl", "update-20200101-000000-01.json"};
    for (const std::string& name : foreign)
        std::ofstream(folder / name) << "mine\n";

    CUpdateRecord record;
    std::string error;
    const std::optional<fs::path> file = Begin(record, error);
    ASSERT_TRUE(file) << error;

    // 25 old plus 1 new make 26; keeping the newest twenty drops the six oldest, older[0] to
    // older[5], so the kept old names start at begin() + 6.
    std::vector<std::string> expected(older.begin() + 6, older.end());
    expected.push_back(file->filename().string());
    expected.insert(expected.end(), foreign.begin(), foreign.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
}

TEST_F(UpdateRecordTest, UpdatesInOneSecondGetFilesOfTheirOwn)
{
    // Both records are begun in the same fixed second, so the second gets sequence 02 instead of
    // reusing the first's file.
    CUpdateRecord first;
    CUpdateRecord second;
    std::string error;
    const std::optional<fs::path> a = Begin(first, error);
    const std::optional<fs::path> b = Begin(second, error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(a->filename(), "update-20260304-050607-01.jsonl");
    EXPECT_EQ(b->filename(), "update-20260304-050607-02.jsonl");
    // The next update of the same record object ends the one before first.
    first.OnSent(IDENTITY_REQUEST);
    // Beginning again on the same object closes its open record: file a gets the sent line, then
    // an interrupted outcome line.
    ASSERT_TRUE(Begin(first, error)) << error;
    const std::vector<std::string> lines = FileLines(*a);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\"outcome\":\"interrupted\""), std::string::npos) << lines[1];
}

// A state folder that cannot be used: no record, no file anywhere, and the
// record's calls do nothing, so the update goes on without it.
TEST_F(UpdateRecordTest, UnusableStateFolderCostsTheRecordOnly)
{
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& root);
    };
    // A regular file named home blocks making the folder chain; a symbolic link in place of the
    // program's folder is refused although its target is a real folder; a folder with every
    // permission bit set is refused because others could write into it.
    const Case cases[] = {
        {"a file where a folder would go", [](const fs::path& root) { std::ofstream(root / "home") << "x"; }},
        {"the folder is a link to another",
         [](const fs::path& root) {
             fs::create_directories(root / "home/.local/state");
             fs::create_directories(root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", root / "home/.local/state/lumora-updater");
         }},
        {"others may write the folder",
         [](const fs::path& root) {
             fs::create_directories(root / "home/.local/state/lumora-updater");
             fs::permissions(root / "home/.local/state/lumora-updater", fs::perms::all, fs::perm_options::replace);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "home");
        fs::remove_all(m_root / "elsewhere");
        c.prepare(m_root);
        CUpdateRecord record;
        std::string error;
        // Begin must fail with a message and leave Path() empty.
        EXPECT_FALSE(Begin(record, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(record.Path(), "");
        // After the failed Begin these calls must do nothing, and Finish still returns true, so
        // the missing record does not turn the update's outcome into a failure.
        record.OnSent(IDENTITY_REQUEST);
        record.OnReceived(IDENTITY_REQUEST);
        EXPECT_TRUE(record.Finish("completed", 0));
        std::size_t files = 0;
        // The whole root is walked and only regular files whose names match the record pattern are
        // counted, so a record written anywhere under the root would be caught.
        for (const auto& entry : fs::recursive_directory_iterator(m_root))
            files += entry.is_regular_file() && IsRecordFileName(entry.path().filename().string()) ? 1 : 0;
        EXPECT_EQ(files, 0u);
    }
}

TEST_F(UpdateRecordTest, NamedFileIsWrittenWhereAskedAndTheStateFolderIsLeftAlone)
{
    // A named path skips the state folder entirely: the record writes there, and no home folder
    // appears.
    const fs::path file = m_root / "asked.jsonl";
    CUpdateRecord record;
    std::string error;
    ASSERT_TRUE(record.Begin(file.string(), error)) << error;
    EXPECT_EQ(record.Path(), file.string());
    record.OnSent(IDENTITY_REQUEST);
    EXPECT_TRUE(record.Finish("failed", 0));
    EXPECT_EQ(FileLines(file).size(), 2u);
    EXPECT_FALSE(fs::exists(m_root / "home"));

    // The named file's parent does not exist; Begin fails instead of creating it, and Path() is
    // empty again although the previous record had a path.
    EXPECT_FALSE(record.Begin((m_root / "missing/asked.jsonl").string(), error));
    EXPECT_EQ(record.Path(), "");
}

} // namespace
} // namespace dravo::test
