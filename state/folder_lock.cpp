#include "state/folder_lock.h"

#include "state/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace kel {

namespace {

constexpr mode_t kLockMode = 0600;
constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr int kTries = 5;

bool IsOwnLockFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Puts a new lock file of this user's at `name`, in place of whatever stands there.
bool ReplaceWithOwn(int dirFd, const std::string& name) {
    std::string made;
    const UniqueFd fd = CreateNewFile(dirFd, name + ".", "", kLockMode, made);
    if (!fd)
        return false;
    if (::renameat(dirFd, made.c_str(), dirFd, name.c_str()) == 0)
        return true;
    ::unlinkat(dirFd, made.c_str(), 0);
    return false;
}

// The lock file `name` of this user, open; made when missing, and put in place of anything
// else found at its name where the folder allows.
UniqueFd OpenLockFile(int dirFd, const std::string& name) {
    for (int i = 0; i < kTries; ++i) {
        UniqueFd fd(::openat(dirFd, name.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockMode));
        if (!fd && (errno == EROFS || errno == EACCES))
            // A folder that takes no new file may still hold a lock file of this user's.
            fd = UniqueFd(
                ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd && IsOwnLockFile(fd.Get())) {
            struct stat st {};
            if (::fstat(fd.Get(), &st) == 0 && (st.st_mode & 07777) != kLockMode)
                (void)::fchmod(fd.Get(), kLockMode);
            return fd;
        }
        // A link, a pipe, another user's file: not a lock anybody else can be kept out of.
        if (errno == EROFS || !ReplaceWithOwn(dirFd, name))
            return UniqueFd();
    }
    return UniqueFd();
}

// The lock file open is the one standing at its name.
bool IsInPlace(int dirFd, const std::string& name, int fd) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 &&
           ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Got { Lock, Busy, NoFile };

Got TryLock(int dirFd, int how, UniqueFd& out) {
    const std::string name = FolderLock::FileName();
    for (int i = 0; i < kTries; ++i) {
        UniqueFd fd = OpenLockFile(dirFd, name);
        if (!fd)
            return Got::NoFile;
        if (::flock(fd.Get(), how | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? Got::Busy : Got::NoFile;
        // A lock file replaced in between locks nobody out: the one now in place is taken.
        if (IsInPlace(dirFd, name, fd.Get())) {
            out = std::move(fd);
            return Got::Lock;
        }
    }
    return Got::NoFile;
}

} // namespace

std::string FolderLock::FileName() {
    return ".kelmarund-" + std::to_string(::geteuid()) + ".lock";
}

std::optional<FolderLock> FolderLock::Exclusive(int dirFd) {
    UniqueFd fd;
    if (TryLock(dirFd, LOCK_EX, fd) != Got::Lock)
        return std::nullopt;
    return FolderLock(std::move(fd));
}

std::optional<FolderLock> FolderLock::Shared(int dirFd, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
        UniqueFd fd;
        const Got got = TryLock(dirFd, LOCK_SH, fd);
        if (got == Got::Lock)
            return FolderLock(std::move(fd));
        if (got == Got::NoFile || std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
}

void FolderLock::Share() {
    while (::flock(fd_.Get(), LOCK_SH) != 0 && errno == EINTR) {
    }
}

} // namespace kel
