#pragma once
// What the saved state may trust in a folder that other users may share: which symbolic links
// it follows, which files are this user's own, and whether a file is still the one it was. Every
// file is reached through an open folder, so that nobody can swap a folder of the path between
// a check and its use. No Qt.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace kel {

// An open file descriptor, closed when destroyed.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A file as the file system knows it. It is the same file while inode, size and the time of
// its last write agree (an inode number alone comes back for a file made after one removed);
// the device number is left out, as it changes when a disk is mounted elsewhere.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long writtenSec = 0;
    long writtenNsec = 0;
    bool operator==(const FileId& other) const {
        return ino == other.ino && size == other.size && writtenSec == other.writtenSec &&
               writtenNsec == other.writtenNsec;
    }
};
FileId IdOf(const struct stat& st);

// The regular file (not a link) `name` in the open folder, of any owner; nullopt for none.
std::optional<FileId> RegularFileId(int dirFd, const std::string& name);
// True for a regular file (not through a link) of this user: the only kind a save removes or
// moves on its own account.
bool IsOwnRegularFile(int dirFd, const std::string& name);

// Where a file of a save really is: the open folder holding it, that folder's path (ending in
// '/') and the file's name there, which is no link to follow.
struct Place {
    UniqueFd dir;
    std::string dirPath;
    std::string name;
    std::string Path() const { return dirPath + name; }
    // Device and inode of the folder.
    std::pair<dev_t, ino_t> FolderId() const;
};

// The place of `path` (in a folder given by the user, whose own path is taken as it stands):
// the name itself, or where the symbolic links at it lead. A link is followed only when this
// user (or root) owns it and the folder holding it can be written by nobody else, unless it is
// sticky and this user's (or root's); the same holds for every link on the way to the file.
// nullopt when a link fails that, for a loop of links, or a path that leads nowhere.
std::optional<Place> FindPlace(const std::string& path);
// The same for `name` in an open folder whose path is dirPath.
std::optional<Place> FindPlace(int dirFd, const std::string& dirPath, const std::string& name);

// The folder part of a path, with its trailing '/' ("" for a bare name), and the name part.
std::string DirectoryOf(const std::string& path);
std::string NameOf(const std::string& path);

// The folder, open for *at() calls; an invalid descriptor when it cannot be opened.
UniqueFd OpenFolder(const std::string& dir);

// Makes the folder, and those above it, where missing (the user's data folder does not exist
// before the first save). One that cannot be made is left to fail as the first file made in it.
void MakeFolder(const std::string& dir);

} // namespace kel
