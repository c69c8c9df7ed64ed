#include "state/input_file.h"

#include "common/write_all.h"
#include "state/fault_hook.h"
#include "state/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace kel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

bool IsExistingFile(const std::string& path) {
    const auto place = FindPlace(path);
    struct stat st {};
    return place &&
           ::fstatat(place->dir.Get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode);
}

std::optional<InputFile> InputFile::Open(const std::string& path, int& error) {
    if (InjectedFault(FileStep::Open, path) != 0) {
        error = errno;
        return std::nullopt;
    }
    const auto place = FindPlace(path);
    if (!place) {
        error = ENOENT;
        return std::nullopt;
    }
    // Without O_NONBLOCK a pipe or a terminal in the file's place would wait for a writer
    // forever; only a regular file is read.
    UniqueFd fd(::openat(place->dir.Get(), place->name.c_str(),
                         O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL;
        return std::nullopt;
    }
    return InputFile(path, std::move(fd), std::size_t(st.st_size));
}

long InputFile::Read(char* buf, std::size_t size) {
    if (InjectedFault(FileStep::Read, path_) != 0)
        return -1;
    while (true) {
        const ssize_t n = ::read(fd_.Get(), buf, size);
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
        off_t data = ::lseek(fd_.Get(), offset, SEEK_DATA);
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
        off_t hole = ::lseek(fd_.Get(), offset, SEEK_HOLE);
        hole = hole <= offset ? end : std::min(hole, end);
        if (!CopyData(fd_.Get(), offset, std::size_t(hole - offset), out))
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

} // namespace kel
