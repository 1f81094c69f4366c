/*
 * Finds or makes a per-user folder for update records, creates record files in it under names that
 * cannot collide, and trims it to a number of newest files. PrepareRecordFolder picks the base
 * folder (LOCALAPPDATA on Windows; XDG_STATE_HOME, HOME or the password entry elsewhere) and makes
 * it. CreateRecordFile then claims a free name from the local time and a sequence number.
 * PruneRecords relies on IsRecordFileName, so only files this code could have named are ever
 * removed.
 */
#include "app/session/record_folder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dravo {
namespace {

namespace fs = std::filesystem;

// "update-YYYYMMDD-HHMMSS-NN.jsonl": sorted by name is sorted by age.
constexpr std::string_view PREFIX = "update-";
constexpr std::string_view SUFFIX = ".jsonl";
// Prefix 7, date 8, dash 1, time 6, dash 1, two-digit sequence 2, suffix 6: 31 characters in all.
constexpr std::size_t NAME_LENGTH = 7 + 8 + 1 + 6 + 1 + 2 + 6;
// Keeps the sequence at two digits, so every name has the same length and sorts by age.
constexpr int MOST_PER_SECOND = 99;

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

#ifdef _WIN32

std::optional<fs::path> BaseFolder(std::string& error)
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0' || !fs::path(local).is_absolute()) {
        error = "LOCALAPPDATA names no folder";
        return std::nullopt;
    }
    return fs::path(local) / L"Lumora Updater";
}

// The outcome is judged by is_directory, not by the error code, so an existing folder is accepted.
bool MakeUserFolder(const fs::path& folder, std::string& error)
{
    // Under LOCALAPPDATA a new folder inherits the user's own access rights.
    std::error_code code;
    fs::create_directories(folder, code);
    if (!fs::is_directory(folder)) {
        error = code ? code.message() : "not a folder";
        return false;
    }
    return true;
}

// With _O_EXCL a taken name fails with EEXIST instead of being reused; the new file is closed at
// once and left empty.
bool CreateExclusive(const fs::path& file, int& error)
{
    const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = errno;
        return false;
    }
    _close(fd);
    return true;
}

bool LocalTime(std::time_t when, std::tm& out)
{
    return localtime_s(&out, &when) == 0;
}

#else

// The XDG rules: a relative path in the variable is not to be used.
std::optional<fs::path> AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

// HOME wins; otherwise the password entry's folder, which must be absolute. An entry larger than
// the 4096-byte buffer gives no folder.
std::optional<fs::path> HomeFolder()
{
    if (auto home = AbsoluteFromEnvironment("HOME"))
        return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    return fs::path(found->pw_dir);
}

std::optional<fs::path> BaseFolder(std::string& error)
{
    if (auto state = AbsoluteFromEnvironment("XDG_STATE_HOME"))
        return *state / "lumora-updater";
    if (auto home = HomeFolder())
        return *home / ".local" / "state" / "lumora-updater";
    error = "no home folder";
    return std::nullopt;
}

// Makes each missing folder on the way with user-only rights, and accepts the
// last only when it is a real folder of this user that others cannot write.
bool MakeUserFolder(const fs::path& folder, std::string& error)
{
    // For an absolute path the first part is the root, whose mkdir fails with EEXIST and is passed
    // over. EEXIST is accepted for any existing name; a non-folder on the way makes the next mkdir
    // fail.
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = partial.string() + ": " + SystemReason(errno);
            return false;
        }
    }
    struct stat info {};
    // lstat rather than stat, so a symbolic link in the last place fails the S_ISDIR test instead
    // of being followed.
    if (lstat(folder.c_str(), &info) != 0) {
        error = SystemReason(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder.string() + " is not a folder of this user alone";
        return false;
    }
    return true;
}

bool CreateExclusive(const fs::path& file, int& error)
{
    // 0600 keeps the file to its owner; O_NOFOLLOW refuses a symbolic link at the name.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    close(fd);
    return true;
}

bool LocalTime(std::time_t when, std::tm& out)
{
    return localtime_r(&when, &out) != nullptr;
}

#endif

// The file's name, or empty when it has none in narrow characters (Windows).
std::string NameOf(const fs::path& path)
{
    // filename().string() can throw when the name has no narrow spelling; the empty result then
    // fails IsRecordFileName.
    try {
        return path.filename().string();
    } catch (const std::exception&) {
        return {};
    }
}

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool IsRecordFileName(const std::string& name)
{
    if (name.size() != NAME_LENGTH || !name.starts_with(PREFIX) || !name.ends_with(SUFFIX))
        return false;
    // The 18 characters after the prefix, e.g. "20240131-235959-07": digits at 0-7, dash at 8,
    // digits at 9-14, dash at 15, digits at 16-17.
    const std::string_view stamp = std::string_view(name).substr(PREFIX.size(), 8 + 1 + 6 + 1 + 2);
    return AllDigits(stamp.substr(0, 8)) && stamp[8] == '-' && AllDigits(stamp.substr(9, 6)) && stamp[15] == '-' &&
           AllDigits(stamp.substr(16, 2));
}

std::optional<fs::path> PrepareRecordFolder(std::string& error)
{
    std::optional<fs::path> folder = BaseFolder(error);
    if (!folder || !MakeUserFolder(*folder, error))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> CreateRecordFile(const fs::path& folder, std::time_t when, std::string& error)
{
    std::tm local{};
    if (!LocalTime(when, local)) {
        error = "no local time";
        return std::nullopt;
    }
    std::array<char, 24> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
    int reason = 0;
    // Tries sequence 01, 02, … up to 99 and stops at the first error other than a taken name. When
    // all 99 are taken, `reason` still holds EEXIST and its message is returned.
    for (int sequence = 1; sequence <= MOST_PER_SECOND; ++sequence) {
        std::array<char, 48> name{};
        std::snprintf(name.data(), name.size(), "update-%s-%02d.jsonl", stamp.data(), sequence);
        const fs::path file = folder / name.data();
        if (CreateExclusive(file, reason))
            return file;
        if (reason != EEXIST)
            break;
    }
    error = reason != 0 ? SystemReason(reason) : "no free name";
    return std::nullopt;
}

void PruneRecords(const fs::path& folder, std::size_t keep)
{
    std::vector<fs::path> records;
    std::error_code code;
    // An error opening or advancing the iterator ends the scan quietly with what was found so far.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        if (IsRecordFileName(NameOf(it->path())) && it->is_regular_file(code))
            records.push_back(it->path());
    }
    if (records.size() <= keep)
        return;
    std::sort(records.begin(), records.end());
    // With keep 20 and 23 records, i runs 0, 1, 2: the three oldest go.
    for (std::size_t i = 0; i + keep < records.size(); ++i)
        fs::remove(records[i], code); // one that cannot go stays; the update goes on
}

} // namespace dravo
