#pragma once
// File access of the saved state: reading, and replacing a file only once its whole new content
// is on disk, so that a failed or interrupted save never leaves a half-written file. No Qt.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

enum class FileStep { Open, Read, Create, Write, Sync, Rename };

// Test seam for full disks, I/O errors and crashes: while a hook is set, each step of this layer
// (opening or reading a file, creating, writing, syncing or renaming a temporary file) first
// calls hook(step, path), path being the file the user knows (never the temporary name); a
// nonzero answer makes that step fail with it as errno (e.g. ENOSPC). A hook may also end the
// process to stand for a crash. An empty hook, the default, injects nothing.
using FaultHook = std::function<int(FileStep step, const std::string& path)>;
void SetFaultHook(FaultHook hook);

// True for an existing file that is not a directory.
bool IsExistingFile(const std::string& path);

// A file open for reading; closed when destroyed.
class InputFile {
  public:
    // nullopt when it cannot be opened or is no regular file; error then holds the errno
    // (ENOENT: no such file, EINVAL: a pipe, a device or the like).
    static std::optional<InputFile> Open(const std::string& path, int& error);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // Bytes read into buf, 0 at the end of the file, -1 on a failure.
    long Read(char* buf, std::size_t size);

  private:
    InputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

// The whole file, or nullopt with error set (ENOENT when it does not exist).
std::optional<std::string> ReadWholeFile(const std::string& path, int& error);

// The new content of `path`, written to ".<name>.tmp" in the same folder. Commit renames it over
// `path`; until then the old file stays as it was, and a StagedFile destroyed uncommitted
// removes its temporary file. While one is alive, a second running copy of the program cannot
// stage the same file. Failures throw kel::Error with the message the owner gives for creating
// (also used for putting the file in place) and for writing.
class StagedFile {
  public:
    StagedFile(std::string path, std::string createFailure, std::string writeFailure);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Write(std::string_view bytes);
    // Flushes what is buffered and syncs the temporary file to disk.
    void Finish();
    void Commit();

  private:
    [[noreturn]] void Fail(const std::string& message);
    void Flush();
    void WriteOut(std::string_view bytes);

    std::string path_;
    std::string temp_;
    std::string createFailure_;
    std::string writeFailure_;
    std::string buffer_;
    int fd_ = -1;
    bool owned_ = false; // the temporary file is ours to remove
};

// Makes renames in the folder durable; a folder that cannot be synced is left as it is.
void SyncDirectory(const std::string& dir);

// The folder part of a path, with its trailing '/' ("" for a bare name).
std::string DirectoryOf(const std::string& path);

} // namespace kel
