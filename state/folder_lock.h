#pragma once
// The lock that keeps two running copies of one user from saving into one folder at once, and a
// restore from reading a save half done: a lock file of this user's own (mode 0600) beside the
// saved files, so that nobody else can open it, let alone hold it. Each user has a lock file of
// his own: copies run by different users do not wait for each other. No Qt.

#include "state/file_checks.h"

#include <chrono>
#include <optional>
#include <string>

namespace kel {

class FolderLock {
  public:
    // The name of this user's lock file in the folder: ".kelmarund-<user id>.lock".
    static std::string FileName();

    // Held alone, at once: nullopt when another copy holds the lock, or there is no lock file
    // of this user's to be had (a folder that refuses a new file, say).
    static std::optional<FolderLock> Exclusive(int dirFd);
    // Held beside other readers, waiting up to `wait` for a save of another copy to end;
    // nullopt when it does not end by then or there is no lock file to be had.
    static std::optional<FolderLock> Shared(int dirFd, std::chrono::milliseconds wait);
    // An exclusive lock becomes a shared one (waiting while a save of another copy, begun
    // in between, ends).
    void Share();

  private:
    explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

} // namespace kel
