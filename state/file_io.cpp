#include "state/file_io.h"

#include "common/error.h"
#include "common/write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace kel {

namespace {

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

constexpr std::size_t kChunk = 64 * 1024;

// Room for the random part and the suffix within the 255 bytes a name may have.
constexpr std::size_t kMaxBaseInTempName = 200;
constexpr std::string_view kRandomPart = "XXXXXX";

std::string NameOf(const std::string& path) {
    return path.substr(DirectoryOf(path).size());
}

// Built from the left: GCC 12 warns falsely (-Wrestrict) on a text put in front of a temporary
// string.
std::string TempPrefixOf(const std::string& target) {
    std::string prefix = ".";
    prefix.append(NameOf(target), 0, kMaxBaseInTempName);
    prefix += '.';
    return prefix;
}

bool IsRandomPart(std::string_view s) {
    return s.size() == kRandomPart.size() && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// The permission bits a new file gets: 0666 less the process's umask, which can only be read
// by setting it.
mode_t NewFileMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

int InjectedFault(FileStep step, const std::string& path) {
    const int error = Hook() ? Hook()(step, path) : 0;
    if (error != 0)
        errno = error;
    return error;
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsOwnRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<InputFile> InputFile::Open(const std::string& path, int& error) {
    if (InjectedFault(FileStep::Open, path) != 0) {
        error = errno;
        return std::nullopt;
    }
    // Without O_NONBLOCK a pipe or a terminal in the file's place would wait for a writer
    // forever; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = EINVAL;
        return std::nullopt;
    }
    return InputFile(path, fd, std::size_t(st.st_size));
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

long InputFile::Read(char* buf, std::size_t size) {
    if (InjectedFault(FileStep::Read, path_) != 0)
        return -1;
    while (true) {
        const ssize_t n = ::read(fd_, buf, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

namespace {

// Copies [offset, offset + size) of `in`, which holds data all through, to the end of `out`.
bool CopyData(int in, off_t offset, std::size_t size, int out) {
    while (size > 0) {
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, size, 0);
        if (n > 0) {
            size -= std::size_t(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break; // a file system that cannot: through memory, a piece at a time
    }
    std::vector<char> piece(std::min(size, kChunk));
    while (size > 0) {
        const ssize_t n = ::pread(in, piece.data(), std::min(size, piece.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAll(out, std::string_view(piece.data(), std::size_t(n))))
            return false;
        offset += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

bool InputFile::CopyTo(int out, std::size_t from, std::size_t size) {
    if (InjectedFault(FileStep::Read, path_) != 0)
        return false;
    // The holes of a sparse file stay holes: nothing is read or written for them.
    auto offset = static_cast<off_t>(from);
    const auto end = static_cast<off_t>(from + size);
    bool endsInHole = false;
    while (offset < end) {
        off_t data = ::lseek(fd_, offset, SEEK_DATA);
        if (data < 0)
            data = errno == ENXIO ? end : offset; // ENXIO: a hole to the end
        data = std::min(data, end);
        if (data > offset) {
            if (::lseek(out, data - offset, SEEK_CUR) < 0)
                return false;
            offset = data;
            endsInHole = true;
            continue;
        }
        off_t hole = ::lseek(fd_, offset, SEEK_HOLE);
        hole = hole <= offset ? end : std::min(hole, end);
        if (!CopyData(fd_, offset, std::size_t(hole - offset), out))
            return false;
        offset = hole;
        endsInHole = false;
    }
    // A hole at the end makes the file no longer until something is written behind it.
    if (endsInHole) {
        const off_t at = ::lseek(out, 0, SEEK_CUR);
        return at >= 0 && ::ftruncate(out, at) == 0;
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
    auto file = InputFile::Open(path, error);
    if (!file)
        return std::nullopt;
    // Read straight into a buffer of the file's size: one copy of the file, however large.
    std::string bytes;
    bytes.resize(file->Size());
    std::size_t used = 0;
    char more[4096];
    while (true) {
        const bool inside = used < bytes.size();
        const long n = inside ? file->Read(bytes.data() + used, bytes.size() - used)
                              : file->Read(more, sizeof more);
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0) {
            bytes.resize(used);
            return bytes;
        }
        if (!inside)
            bytes.append(more, std::size_t(n)); // the file grew since it was opened
        used += std::size_t(n);
    }
}

std::optional<std::string> ResolveLinks(const std::string& path) {
    std::string current = path;
    // The system's own limit of links followed in one path.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || std::size_t(n) >= link.size())
            return std::nullopt;
        link.resize(std::size_t(n));
        current = link.starts_with('/') ? link : DirectoryOf(current) + link;
    }
    return std::nullopt;
}

bool IsStagedNameOf(const std::string& target, const std::string& candidate) {
    const std::string dir = DirectoryOf(target);
    if (DirectoryOf(candidate) != dir)
        return false;
    const std::string name = NameOf(candidate);
    const std::string prefix = TempPrefixOf(target);
    if (!name.starts_with(prefix))
        return false;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    // "tmp" alone: the fixed name earlier versions of the program staged under.
    if (rest == "tmp")
        return true;
    return rest.size() == kRandomPart.size() + 4 &&
           IsRandomPart(rest.substr(0, kRandomPart.size())) &&
           (rest.ends_with(".tmp") || rest.ends_with(".bak"));
}

std::string AsideNameOf(const std::string& temp) {
    return temp.substr(0, temp.size() - 4) + ".bak";
}

namespace {

// Removes what a crash left of earlier saves of `target`: only regular files of this user.
void RemoveLeftoversOf(const std::string& target) {
    const std::string dir = DirectoryOf(target);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.empty() ? "." : dir.c_str()),
                                                     ::closedir);
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string path = dir + entry->d_name;
        // Anything else at such a name (a pipe, a link, a folder, another user's file) is not
        // ours to remove; our new names never meet it.
        if (IsStagedNameOf(target, path) && IsOwnRegularFile(path))
            ::unlink(path.c_str());
    }
}

} // namespace

StagedFile::StagedFile(std::string path, std::string createFailure, std::string writeFailure)
    : path_(std::move(path)), createFailure_(std::move(createFailure)),
      writeFailure_(std::move(writeFailure)) {
    // A link is kept: the file it leads to gets the new content.
    auto target = ResolveLinks(path_);
    if (!target)
        Fail(createFailure_);
    target_ = std::move(*target);
    struct stat old {};
    const bool hasOld = ::lstat(target_.c_str(), &old) == 0;
    // Only a regular file is replaced: a folder would refuse the rename after other files were
    // already replaced, and a device or a pipe is nothing a save should take the place of. A
    // read-only file stays read-only, as it would for a plain overwrite.
    if (hasOld && (!S_ISREG(old.st_mode) || ::access(target_.c_str(), W_OK) != 0))
        Fail(createFailure_);
    if (InjectedFault(FileStep::Create, path_) != 0)
        Fail(createFailure_);
    RemoveLeftoversOf(target_);
    // Created new (O_EXCL) under a random name: nothing planted there can be opened instead.
    std::string name =
        DirectoryOf(target_) + TempPrefixOf(target_) + std::string(kRandomPart) + ".tmp";
    fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd_ < 0)
        Fail(createFailure_);
    temp_ = std::move(name);
    owned_ = true;
    if (hasOld) {
        // Owner and group carry over where this user may give them; root keeps them all.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0)
            (void)!::fchown(fd_, uid_t(-1), old.st_gid);
        (void)::fchmod(fd_, old.st_mode & 07777);
    } else {
        (void)::fchmod(fd_, NewFileMode());
    }
    buffer_.reserve(kChunk);
}

StagedFile::~StagedFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (owned_)
        ::unlink(temp_.c_str());
}

void StagedFile::Fail(const std::string& message) {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (owned_)
        ::unlink(temp_.c_str());
    owned_ = false;
    throw Error(message);
}

void StagedFile::Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kChunk)
        Flush();
    if (bytes.size() >= kChunk)
        WriteOut(bytes);
    else
        buffer_.append(bytes);
}

void StagedFile::CopyFrom(InputFile& file, std::size_t from, std::size_t size) {
    Flush();
    if (InjectedFault(FileStep::Write, path_) != 0 || !file.CopyTo(fd_, from, size))
        Fail(writeFailure_);
}

void StagedFile::Flush() {
    WriteOut(buffer_);
    buffer_.clear();
}

void StagedFile::WriteOut(std::string_view bytes) {
    if (InjectedFault(FileStep::Write, path_) != 0 || !WriteAll(fd_, bytes))
        Fail(writeFailure_);
}

void StagedFile::Finish() {
    Flush();
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void StagedFile::Sync() {
    if (InjectedFault(FileStep::Sync, path_) != 0 || ::fsync(fd_) != 0)
        Fail(writeFailure_);
    ::close(std::exchange(fd_, -1));
}

void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace kel
