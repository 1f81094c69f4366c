// Named mutexes on Linux (CreateMutexA, CloseHandle): a name exists while some
// process of this user holds it, and stops existing when its holder closes it
// or ends, however it ends; names never choose where the lock goes; the lock
// folder must be this user's own; handles are checked.
//
// Other processes are this test program run again as a holder (see main()).
#include "platform/api/winapi.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr DWORD NAME_TOO_LONG = 206; // ERROR_FILENAME_EXCED_RANGE
constexpr int WAIT_MS = 10000;
std::string g_self; // this program, for the holder processes

struct Created {
    HANDLE handle;
    DWORD error;
};

Created Create(const std::string& name)
{
    SetLastError(0xDEAD);
    HANDLE handle = CreateMutexA(nullptr, TRUE, name.c_str());
    return {handle, GetLastError()};
}

// Whether nobody holds the name now (and it is left that way).
bool Free(const std::string& name)
{
    const Created created = Create(name);
    if (created.handle != nullptr)
        CloseHandle(created.handle);
    return created.handle != nullptr && created.error == ERROR_SUCCESS;
}

// Another process of this user holding a name: this program run with --hold.
class CHolder {
public:
    // With `startProgram` the holder also starts a program of its own (this one,
    // idling) after it has taken the name, and reports that program's id.
    explicit CHolder(const std::string& name, bool startProgram = false)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::string flag = startProgram ? "--hold-and-start" : "--hold";
        std::string nameArg = name;
        char* argv[] = {g_self.data(), flag.data(), nameArg.data(), nullptr};
        if (posix_spawn(&m_pid, g_self.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_stdin = toChild[1];
        m_stdout = fromChild[0];
    }
    ~CHolder()
    {
        Kill(SIGKILL);
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_stdout >= 0)
            close(m_stdout);
    }
    CHolder(const CHolder&) = delete;
    CHolder& operator=(const CHolder&) = delete;

    // What the holder's CreateMutexA gave: "held <error>" (and the id of the
    // program it started); empty on time-out.
    std::string Report()
    {
        std::string line;
        pollfd ready{m_stdout, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, WAIT_MS) == 1 && read(m_stdout, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Ends the holder the ordinary way: it closes its handle and exits.
    bool Release()
    {
        close(m_stdin);
        m_stdin = -1;
        return Reap();
    }
    // Ends it by a signal: no handle is closed, the system lets go.
    bool Kill(int signal)
    {
        if (m_pid <= 0)
            return true;
        kill(m_pid, signal);
        return Reap();
    }

private:
    bool Reap()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

// Every test gets a lock folder of its own.
class NamedMutex : public testing::Test {
protected:
    void SetUp() override
    {
        std::string root = (fs::temp_directory_path() / "named-mutex-XXXXXX").string();
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        m_root = root;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    fs::path LockFolder() const { return m_root / "dravo-mutex"; }
    std::vector<fs::path> Entries(const fs::path& folder) const
    {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            found.push_back(entry.path());
        return found;
    }

    fs::path m_root;
    std::optional<std::string> m_oldRuntime;
};

TEST_F(NamedMutex, ExistsUntilItsHolderClosesIt)
{
    const Created first = Create("Kivo Pelrix System v1.21 Updater");
    ASSERT_NE(first.handle, nullptr);
    EXPECT_EQ(first.error, ERROR_SUCCESS);

    // Again from this process: a handle, and the name is there already.
    const Created second = Create("Kivo Pelrix System v1.21 Updater");
    ASSERT_NE(second.handle, nullptr);
    EXPECT_NE(second.handle, first.handle);
    EXPECT_EQ(second.error, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second.handle));
    // Closing that handle left the holder's alone.
    EXPECT_FALSE(Free("Kivo Pelrix System v1.21 Updater"));

    // Another name is another mutex.
    EXPECT_TRUE(Free("Kivo Pelrix System v1.21 Updater (2)"));

    EXPECT_TRUE(CloseHandle(first.handle));
    EXPECT_TRUE(Free("Kivo Pelrix System v1.21 Updater"));
    // The holder's lock file goes with it.
    EXPECT_TRUE(Entries(LockFolder()).empty());
}

TEST_F(NamedMutex, AnotherProcessHoldsItUntilItEnds)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed and exited");
        CHolder holder("Kivo Pelrix System v1.21 Updater (7)");
        ASSERT_EQ(holder.Report(), "held 0");
        const Created seen = Create("Kivo Pelrix System v1.21 Updater (7)");
        ASSERT_NE(seen.handle, nullptr);
        EXPECT_EQ(seen.error, ERROR_ALREADY_EXISTS);
        // Our handle to it keeps nothing: the name goes with its holder.
        ASSERT_TRUE(killed ? holder.Kill(SIGKILL) : holder.Release());
        EXPECT_TRUE(Free("Kivo Pelrix System v1.21 Updater (7)"));
        EXPECT_TRUE(CloseHandle(seen.handle));
    }
}

TEST_F(NamedMutex, HolderSeesThatItIsTakenAndKeepsNothing)
{
    const Created mine = Create("Kivo Pelrix System v1.21 Updater (3)");
    ASSERT_NE(mine.handle, nullptr);
    {
        CHolder late("Kivo Pelrix System v1.21 Updater (3)");
        EXPECT_EQ(late.Report(), "held 183");
        // Still alive, it holds nothing: once this process lets go the name is free.
        EXPECT_TRUE(CloseHandle(mine.handle));
        EXPECT_TRUE(Free("Kivo Pelrix System v1.21 Updater (3)"));
        EXPECT_TRUE(late.Release());
    }
}

// A program that a copy starts must not inherit its lock (O_CLOEXEC): when the
// copy ends without closing anything, its number is free although the program
// it started still runs.
TEST_F(NamedMutex, ProgramsAHolderStartedDoNotKeepItsLock)
{
    CHolder holder("Kivo Pelrix System v1.21 Updater", true);
    const std::string report = holder.Report();
    ASSERT_EQ(report.rfind("held 0 ", 0), 0u) << report;
    const pid_t started = static_cast<pid_t>(std::stol(report.substr(7)));
    ASSERT_GT(started, 0);
    ASSERT_TRUE(holder.Kill(SIGKILL));
    EXPECT_EQ(kill(started, 0), 0) << "the started program is gone already";
    EXPECT_TRUE(Free("Kivo Pelrix System v1.21 Updater"));
    kill(started, SIGKILL);
}

TEST_F(NamedMutex, NamesNeverLeaveTheLockFolderAndNeverCollide)
{
    const std::vector<std::string> names{
        "../escape",
        "../../etc/passwd",
        "/tmp/absolute",
        "a/b",
        "a%2Fb",
        "a_b",
        "a-b",
        "..",
        ".",
        "Global\\Kivo Pelrix System v1.21 Updater",
        std::string("\x83\x49\x81\x5B\xFF\x01", 6),
        "A",
        "a",
    };
    std::vector<HANDLE> held;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Created created = Create(name);
        ASSERT_NE(created.handle, nullptr);
        // Distinct names, distinct mutexes: none is found held already.
        EXPECT_EQ(created.error, ERROR_SUCCESS);
        held.push_back(created.handle);
    }
    // One file per name, all in the lock folder, nothing anywhere else.
    EXPECT_EQ(Entries(LockFolder()).size(), names.size());
    EXPECT_EQ(Entries(m_root), std::vector<fs::path>{LockFolder()});
    for (const fs::path& file : Entries(LockFolder()))
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    for (HANDLE handle : held)
        EXPECT_TRUE(CloseHandle(handle));
    EXPECT_TRUE(Entries(LockFolder()).empty());
}

TEST_F(NamedMutex, NameTooLongForTheFolderIsRefused)
{
    // Each of these bytes takes three characters in the lock's file name.
    const std::string fits(80, '\xFF');
    const std::string tooLong(90, '\xFF');
    const Created ok = Create(fits);
    ASSERT_NE(ok.handle, nullptr);
    EXPECT_EQ(ok.error, ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(ok.handle));

    const Created refused = Create(tooLong);
    EXPECT_EQ(refused.handle, nullptr);
    EXPECT_EQ(refused.error, NAME_TOO_LONG);
    EXPECT_EQ(Create(std::string(300, 'x')).error, NAME_TOO_LONG);
}

struct FolderCase {
    const char* name;
    void (*prepare)(const fs::path& lockFolder, const fs::path& root);
};

void PrintTo(const FolderCase& row, std::ostream* os)
{
    *os << row.name;
}

class UnsafeLockFolder : public NamedMutex, public testing::WithParamInterface<FolderCase> {};

TEST_P(UnsafeLockFolder, IsNeverUsed)
{
    GetParam().prepare(LockFolder(), m_root);
    if (HasFatalFailure() || IsSkipped())
        return;
    const Created created = Create("Kivo Pelrix System v1.21 Updater");
    EXPECT_EQ(created.handle, nullptr);
    EXPECT_EQ(created.error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Entries(LockFolder()).empty());
    EXPECT_TRUE(Entries(m_root / "elsewhere").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeLockFolder,
    testing::Values(FolderCase{"OpenToOthers",
                               [](const fs::path& folder, const fs::path&) {
                                   ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                   ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
                               }},
                    FolderCase{"GroupMayWrite",
                               [](const fs::path& folder, const fs::path&) {
                                   ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                   ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
                               }},
                    FolderCase{"LinkToAnotherFolder",
                               [](const fs::path& folder, const fs::path& root) {
                                   ASSERT_EQ(mkdir((root / "elsewhere").c_str(), 0700), 0);
                                   ASSERT_EQ(symlink((root / "elsewhere").c_str(), folder.c_str()), 0);
                               }},
                    FolderCase{"PlainFile",
                               [](const fs::path& folder, const fs::path&) {
                                   const int fd = open(folder.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                                   ASSERT_GE(fd, 0);
                                   close(fd);
                               }},
                    FolderCase{"AnotherUsersFolder",
                               [](const fs::path& folder, const fs::path&) {
                                   ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                   if (chown(folder.c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
                                       GTEST_SKIP() << "giving a folder away needs root";
                               }}),
    [](const testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.name); });

// $XDG_RUNTIME_DIR unset, or not private: the user's own folder under /tmp.
TEST_F(NamedMutex, WithoutAPrivateRuntimeFolderLocksGoToTheUsersTmpFolder)
{
    const fs::path fallback = "/tmp/dravo-mutex-" + std::to_string(geteuid());
    const std::string name = "fallback test " + std::to_string(getpid());
    ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);
    for (const bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "unset" : "open to others");
        if (unset)
            unsetenv("XDG_RUNTIME_DIR");
        const std::size_t before = Entries(fallback).size();
        const Created created = Create(name);
        ASSERT_NE(created.handle, nullptr);
        EXPECT_EQ(created.error, ERROR_SUCCESS);
        EXPECT_FALSE(fs::exists(LockFolder()));
        EXPECT_EQ(Entries(fallback).size(), before + 1);
        struct stat info {};
        ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
        EXPECT_TRUE(CloseHandle(created.handle));
        EXPECT_EQ(Entries(fallback).size(), before);
    }
}

TEST_F(NamedMutex, UnnamedMutexesNeverMeet)
{
    const Created a = Create("");
    SetLastError(0xDEAD);
    HANDLE b = CreateMutexA(nullptr, FALSE, nullptr);
    const DWORD errorB = GetLastError();
    ASSERT_NE(a.handle, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a.error, ERROR_SUCCESS);
    EXPECT_EQ(errorB, ERROR_SUCCESS);
    EXPECT_TRUE(Entries(LockFolder()).empty());
    EXPECT_TRUE(CloseHandle(a.handle));
    EXPECT_TRUE(CloseHandle(b));
}

TEST_F(NamedMutex, BadHandlesAreRefused)
{
    int notAHandle = 0;
    const Created created = Create("closed twice");
    ASSERT_NE(created.handle, nullptr);
    EXPECT_TRUE(CloseHandle(created.handle));
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&notAHandle), created.handle}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// Copies started at the same moment: exactly one gets the name each time.
TEST_F(NamedMutex, OneWinnerWhenThreadsRace)
{
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 40;
    std::vector<Created> results(THREADS);
    std::atomic<int> failures{0};
    std::barrier sync(THREADS, [&]() noexcept {
        int winners = 0;
        for (Created& result : results) {
            if (result.handle != nullptr && result.error == ERROR_SUCCESS)
                ++winners;
            if (result.handle == nullptr)
                ++failures;
        }
        if (winners != 1)
            ++failures;
        for (Created& result : results) {
            if (result.handle != nullptr)
                CloseHandle(result.handle);
            result = {};
        }
    });
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                results[static_cast<std::size_t>(t)] = Create("raced");
                sync.arrive_and_wait();
            }
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(Free("raced"));
}

} // namespace

int main(int argc, char** argv)
{
    // Started by a holder: idle a while (the test ends it sooner).
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_MS));
        return 0;
    }
    // As a holder: take the name, report, keep it until stdin closes.
    const bool start = argc == 3 && std::strcmp(argv[1], "--hold-and-start") == 0;
    if (argc == 3 && (start || std::strcmp(argv[1], "--hold") == 0)) {
        HANDLE handle = CreateMutexA(nullptr, TRUE, argv[2]);
        const unsigned error = handle != nullptr ? GetLastError() : 0xFFFFFFFFu;
        pid_t started = 0;
        if (start) {
            std::string self = fs::canonical("/proc/self/exe").string();
            std::string idle = "--idle";
            char* idleArgv[] = {self.data(), idle.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Its own stdout: the test reads ours to its end.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            if (posix_spawn(&started, self.c_str(), &actions, nullptr, idleArgv, environ) != 0)
                started = 0;
            posix_spawn_file_actions_destroy(&actions);
            std::printf("held %u %d\n", error, static_cast<int>(started));
        } else {
            std::printf("held %u\n", error);
        }
        std::fflush(stdout);
        char c = 0;
        while (read(STDIN_FILENO, &c, 1) > 0) {
        }
        if (handle != nullptr)
            CloseHandle(handle);
        return 0;
    }
    g_self = fs::canonical("/proc/self/exe").string();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
