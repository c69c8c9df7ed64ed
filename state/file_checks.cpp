/*
 * Finds the folder and name a path finally leads to, and identifies files there. FindPlace opens
 * the path's folder part as the system resolves it, then walks the last name itself, following
 * each symbolic link only if its owner and folder pass the checks. The walk holds a descriptor of
 * the current folder, so renaming a folder above it does not divert later steps. The resulting
 * Place pairs that descriptor with a name, the form in which RegularFileId and IsOwnRegularFile
 * take their file.
 */
#include "state/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <system_error>

namespace kel {

namespace {

// The system's own limit of links followed in one path.
constexpr int kMaxLinks = 40;

// The folder holds links and files that nobody but this user and root can replace.
bool IsTrustedFolder(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0)
        return false;
    // Root's folders pass like the user's own. A root-owned folder of mode 1777 passes through its
    // sticky bit; mode 0775 without it does not.
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return false;
    // In a sticky folder only a file's owner (and the folder's) may remove or rename it.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The folder check alone is not enough: in a sticky folder other users can still create links of
// their own.
bool IsTrustedLink(int dirFd, const struct stat& link) {
    const uid_t me = ::geteuid();
    return (link.st_uid == me || link.st_uid == 0) && IsTrustedFolder(dirFd);
}

std::optional<std::string> ReadLink(int dirFd, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), text.data(), text.size());
    // readlinkat cuts a long text silently and adds no NUL, so a completely filled buffer may hold
    // only part of the target and is refused.
    if (n <= 0 || std::size_t(n) >= text.size())
        return std::nullopt;
    text.resize(std::size_t(n));
    return text;
}

// The parts of a link's text, in order; empty parts (from "//") and "." are left out.
std::deque<std::string> PartsOf(const std::string& text) {
    std::deque<std::string> parts;
    std::size_t pos = 0;
    // After the last part pos becomes size + 1, which ends the loop. "/a//b/" gives "a" and "b";
    // the leading slash is lost here, so FindPlace tests for it separately.
    while (pos <= text.size()) {
        std::size_t slash = text.find('/', pos);
        if (slash == std::string::npos)
            slash = text.size();
        std::string part = text.substr(pos, slash - pos);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        pos = slash + 1;
    }
    return parts;
}

// With O_NOFOLLOW the open fails if the folder was swapped for a link after FindPlace looked at
// it.
UniqueFd OpenAt(int dirFd, const char* name) {
    return UniqueFd(::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Size and modification time are included, so a file rewritten in place gets a new id once either
// changes, though its inode stays the same.
FileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::optional<FileId> RegularFileId(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return IdOf(st);
}

bool IsOwnRegularFile(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

std::pair<dev_t, ino_t> Place::FolderId() const {
    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Keeps the trailing slash, so NameOf can cut by length alone: "a/b" gives "a/" and "b". A bare
// name gives an empty folder, which OpenFolder takes as the current one.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    return path.substr(DirectoryOf(path).size());
}

UniqueFd OpenFolder(const std::string& dir) {
    return UniqueFd(::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Failure is not reported here; it shows only when the folder is opened.
void MakeFolder(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
}

std::optional<Place> FindPlace(const std::string& path) {
    const UniqueFd dir = OpenFolder(DirectoryOf(path));
    if (!dir)
        return std::nullopt;
    return FindPlace(dir.Get(), DirectoryOf(path), NameOf(path));
}

std::optional<Place> FindPlace(int dirFd, const std::string& dirPath, const std::string& name) {
    // Works on a duplicate, as the walk replaces and closes place.dir while dirFd stays the
    // caller's.
    Place place{UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0)), dirPath, {}};
    if (!place.dir)
        return std::nullopt;
    std::deque<std::string> rest{name};
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (part.empty() || part == "." || part == "..") {
            // A folder is no file of a save.
            if (last)
                return std::nullopt;
            if (part == "..") {
                // The parent is opened before the assignment closes the old descriptor. It is the
                // parent of the folder actually reached, whatever links led there.
                place.dir = OpenAt(place.dir.Get(), "..");
                place.dirPath += "../";
                if (!place.dir)
                    return std::nullopt;
            }
            continue;
        }
        struct stat st {};
        if (::fstatat(place.dir.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last part may be missing: that is the place of a file yet to be created,
            // also when a link points to it.
            if (errno != ENOENT || !last)
                return std::nullopt;
            place.name = std::move(part);
            return place;
        }
        if (S_ISLNK(st.st_mode)) {
            // The count runs over the whole walk, so links that point at each other end it instead
            // of looping forever.
            if (++links > kMaxLinks || !IsTrustedLink(place.dir.Get(), st))
                return std::nullopt;
            const auto text = ReadLink(place.dir.Get(), part);
            if (!text)
                return std::nullopt;
            if (text->starts_with('/')) {
                place.dir = OpenAt(AT_FDCWD, "/");
                place.dirPath.assign(1, '/');
                if (!place.dir)
                    return std::nullopt;
            }
            std::deque<std::string> parts = PartsOf(*text);
            if (parts.empty())
                parts.push_back("."); // a link to a folder
            // The target's parts go ahead of those still waiting: with "f" left, a link to "x/y"
            // makes the walk go on with "x", "y", "f".
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        // Reached only for a part that exists and is no link; its type is not checked here.
        if (last) {
            place.name = std::move(part);
            return place;
        }
        if (!S_ISDIR(st.st_mode))
            return std::nullopt;
        place.dir = OpenAt(place.dir.Get(), part.c_str());
        place.dirPath.append(part).append(1, '/');
        if (!place.dir)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kel
