// Named mutexes for builds without Win32: CreateMutexA and CloseHandle with the
// contract instance numbering relies on. A name exists while a lock file of that
// name, in a folder only this user can write, is held with flock() by some
// process of this user; the kernel drops the lock when its holder ends, however
// it ends, as Windows drops a mutex with its last handle.
//
// Not modelled: waiting for or releasing ownership (nothing here waits on a
// mutex). A handle returned with ERROR_ALREADY_EXISTS holds nothing, so the name
// disappears with its creator even while such a handle is open; the program
// closes those at once.
#include "platform/api/winapi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

constexpr DWORD NAME_TOO_LONG = 206; // ERROR_FILENAME_EXCED_RANGE
constexpr std::size_t MAX_FILE_NAME = 255;
constexpr int CLAIM_ATTEMPTS = 8;

struct MutexObject {
    int fd = -1;    // the locked file; -1 when this handle holds nothing
    int dirFd = -1; // the folder, to unlink the file on release
    std::string fileName;
};

std::mutex g_handlesMutex;

std::unordered_set<MutexObject*>& Handles()
{
    // Never destroyed: handles the program keeps until it ends must stay reachable.
    static auto* handles = new std::unordered_set<MutexObject*>;
    return *handles;
}

void Release(MutexObject& object) noexcept
{
    if (object.fd >= 0) {
        // Unlinked while still locked, so nobody can lock this file and take it for the name.
        unlinkat(object.dirFd, object.fileName.c_str(), 0);
        close(object.fd);
        close(object.dirFd);
        object.fd = -1;
        object.dirFd = -1;
    }
}

// The handle; null when there is no memory to track it, and then nothing stays locked.
HANDLE Register(std::unique_ptr<MutexObject> object)
{
    try {
        std::lock_guard lock(g_handlesMutex);
        Handles().insert(object.get());
        return object.release();
    } catch (const std::bad_alloc&) {
        Release(*object);
        return nullptr;
    }
}

// Every byte outside [A-Za-z0-9_-] becomes %XX, so no name can reach "/", "."
// or "..": a name never changes which folder the file is in.
std::string FileNameFor(std::string_view name)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string file = "mutex-";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (plain) {
            file += c;
        } else {
            file += '%';
            file += HEX[byte >> 4];
            file += HEX[byte & 0x0F];
        }
    }
    return file;
}

bool OwnedAndPrivate(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is an absolute path to a private folder of this user
// (it lives only as long as the log-on, like the names), else a folder of this
// user under /tmp.
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat info {};
        if (lstat(runtime, &info) == 0 && OwnedAndPrivate(info))
            return std::string(runtime) + "/dravo-mutex";
    }
    return "/tmp/dravo-mutex-" + std::to_string(geteuid());
}

// The folder, made if missing; -1 unless it is a real folder (not a link), owned
// by this user and closed to everyone else. Anyone else could plant or remove locks.
int OpenLockFolder()
{
    const std::string folder = LockFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    struct stat info {};
    if (fstat(dirFd, &info) != 0 || !OwnedAndPrivate(info)) {
        close(dirFd);
        return -1;
    }
    return dirFd;
}

enum class Claim { Owned, Taken, Failed };

// Locks the file of that name. A holder unlinks its file before it lets go, so a
// lock taken on a file that is no longer the one under the name counts for
// nothing: look again.
Claim ClaimName(int dirFd, const std::string& fileName, int& lockedFd)
{
    for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
        const int fd = openat(dirFd, fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return Claim::Failed;
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            return Claim::Failed;
        }
        int locked;
        do {
            locked = flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const bool taken = errno == EWOULDBLOCK;
            close(fd);
            return taken ? Claim::Taken : Claim::Failed;
        }
        struct stat named {};
        if (fstatat(dirFd, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            lockedFd = fd;
            return Claim::Owned;
        }
        close(fd);
    }
    return Claim::Failed;
}

HANDLE CreateNamed(std::string_view name)
{
    auto object = std::make_unique<MutexObject>();
    object->fileName = FileNameFor(name);
    if (object->fileName.size() > MAX_FILE_NAME) {
        SetLastError(NAME_TOO_LONG);
        return nullptr;
    }
    const int dirFd = OpenLockFolder();
    if (dirFd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    int fd = -1;
    const Claim claim = ClaimName(dirFd, object->fileName, fd);
    if (claim == Claim::Failed) {
        close(dirFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (claim == Claim::Owned) {
        object->fd = fd;
        object->dirFd = dirFd;
    } else {
        close(dirFd);
    }
    HANDLE handle = Register(std::move(object));
    if (handle == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    else
        SetLastError(claim == Claim::Owned ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

} // namespace

// bInitialOwner is accepted and not needed: holding the lock is what makes the name exist.
extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    try {
        // An unnamed mutex is private to the process: nothing to lock.
        if (name == nullptr || name[0] == '\0') {
            HANDLE handle = Register(std::make_unique<MutexObject>());
            SetLastError(handle ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
            return handle;
        }
        return CreateNamed(name);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

extern "C" BOOL WINAPI CloseHandle(HANDLE handle)
{
    auto* object = static_cast<MutexObject*>(handle);
    {
        std::lock_guard lock(g_handlesMutex);
        if (handle == nullptr || Handles().erase(object) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    Release(*object);
    delete object;
    return TRUE;
}
