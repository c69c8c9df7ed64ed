#pragma once
// Reading the saved files: never waiting on a pipe, and never through a link that another user
// could have planted (such a link reads as a missing file). No Qt.

#include "state/file_checks.h"

#include <cstddef>
#include <optional>
#include <string>

namespace kel {

// True for an existing file, not a folder, at a path whose links may be followed.
bool IsExistingFile(const std::string& path);

// A file open for reading; closed when destroyed.
class InputFile {
  public:
    // nullopt when it cannot be opened or is no regular file; error then holds the errno
    // (ENOENT: no such file or a link not to follow, EINVAL: a pipe, a device or the like).
    static std::optional<InputFile> Open(const std::string& path, int& error);
    InputFile(InputFile&&) noexcept = default;
    InputFile& operator=(InputFile&&) = delete;

    // Bytes read into buf, 0 at the end of the file, -1 on a failure.
    long Read(char* buf, std::size_t size);
    // The size the file had when it was opened.
    std::size_t Size() const { return size_; }
    // Appends `size` bytes of the file from `from` on to the file open as `out`, inside the
    // kernel where the file system can; holes stay holes. False on a failure or when the file
    // ends before.
    bool CopyTo(int out, std::size_t from, std::size_t size);

  private:
    InputFile(std::string path, UniqueFd fd, std::size_t size)
        : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}
    std::string path_;
    UniqueFd fd_;
    std::size_t size_ = 0;
};

// The whole file, or nullopt with error set (ENOENT when it does not exist).
std::optional<std::string> ReadWholeFile(const std::string& path, int& error);

} // namespace kel
