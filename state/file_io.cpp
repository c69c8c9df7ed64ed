#include "state/file_io.h"

#include "common/error.h"
#include "common/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kel {

namespace {

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

// 0 when the step may go on; otherwise the errno it fails with (also left in errno).
int Fault(FileStep step, const std::string& path) {
    const int error = Hook() ? Hook()(step, path) : 0;
    if (error != 0)
        errno = error;
    return error;
}

constexpr std::size_t kChunk = 64 * 1024;

std::string TempPathFor(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    return dir + "." + path.substr(dir.size()) + ".tmp";
}

} // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<InputFile> InputFile::Open(const std::string& path, int& error) {
    if (Fault(FileStep::Open, path) != 0) {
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
    return InputFile(path, fd);
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

long InputFile::Read(char* buf, std::size_t size) {
    if (Fault(FileStep::Read, path_) != 0)
        return -1;
    while (true) {
        const ssize_t n = ::read(fd_, buf, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
    auto file = InputFile::Open(path, error);
    if (!file)
        return std::nullopt;
    std::string bytes;
    std::string chunk(kChunk, '\0');
    while (true) {
        const long n = file->Read(chunk.data(), chunk.size());
        if (n < 0) {
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(chunk.data(), std::size_t(n));
    }
}

StagedFile::StagedFile(std::string path, std::string createFailure, std::string writeFailure)
    : path_(std::move(path)), temp_(TempPathFor(path_)), createFailure_(std::move(createFailure)),
      writeFailure_(std::move(writeFailure)) {
    struct stat old {};
    const bool hasOld = ::stat(path_.c_str(), &old) == 0;
    // A folder in the file's place would only refuse the rename, after other files were
    // already replaced. A read-only file stays read-only, as it would for a plain overwrite.
    if (hasOld && (S_ISDIR(old.st_mode) || ::access(path_.c_str(), W_OK) != 0))
        Fail(createFailure_);
    if (Fault(FileStep::Create, path_) != 0)
        Fail(createFailure_);
    // No O_TRUNC: a temporary file that another running copy is still writing must not be cut
    // before the lock below has told us so. One left over by a crash is reused.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        Fail(createFailure_);
    struct stat opened {};
    struct stat named {};
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &opened) != 0 ||
        ::lstat(temp_.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev)
        Fail(createFailure_);
    owned_ = true;
    if (::ftruncate(fd_, 0) != 0)
        Fail(createFailure_);
    if (hasOld)
        (void)::fchmod(fd_, old.st_mode & 07777);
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

void StagedFile::Flush() {
    WriteOut(buffer_);
    buffer_.clear();
}

void StagedFile::WriteOut(std::string_view bytes) {
    if (Fault(FileStep::Write, path_) != 0 || !WriteAll(fd_, bytes))
        Fail(writeFailure_);
}

void StagedFile::Finish() {
    Flush();
    if (Fault(FileStep::Sync, path_) != 0 || ::fsync(fd_) != 0)
        Fail(writeFailure_);
}

void StagedFile::Commit() {
    if (Fault(FileStep::Rename, path_) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0)
        Fail(createFailure_);
    owned_ = false;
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
