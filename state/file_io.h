#pragma once
// File access of the saved state: reading without ever waiting on a pipe, and new file contents
// written under temporary names of their own, to be put in place by a FileCommit. No Qt.

#include <sys/types.h>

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
// 0 when the step may go on; otherwise the errno it fails with (also left in errno).
int InjectedFault(FileStep step, const std::string& path);

// True for an existing file that is not a directory.
bool IsExistingFile(const std::string& path);
// True for a regular file (not through a link) of this user: the only kind a save removes or
// moves on its own account.
bool IsOwnRegularFile(const std::string& path);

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
    // The size the file had when it was opened.
    std::size_t Size() const { return size_; }
    // Appends `size` bytes of the file from `from` on to the file open as `out`, inside the
    // kernel where the file system can. False on a failure or when the file ends before.
    bool CopyTo(int out, std::size_t from, std::size_t size);

  private:
    InputFile(std::string path, int fd, std::size_t size)
        : path_(std::move(path)), fd_(fd), size_(size) {}
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// The whole file, or nullopt with error set (ENOENT when it does not exist).
std::optional<std::string> ReadWholeFile(const std::string& path, int& error);

// The file a path names once its symbolic links are followed (the path itself when it is none
// or does not exist); nullopt for a loop of links.
std::optional<std::string> ResolveLinks(const std::string& path);

// Where a crash may have left the files staged for `target`: ".<name>.XXXXXX.tmp" and the
// old file moved aside to ".<name>.XXXXXX.bak".
bool IsStagedNameOf(const std::string& target, const std::string& candidate);
std::string AsideNameOf(const std::string& temp);

// The new content of `path`, written to a temporary file of its own beside the file it stands
// for (beside a symbolic link's target), created new with a name nobody can guess; the file's
// owner and mode carry over. A FileCommit puts it in place; a StagedFile destroyed before that
// removes its temporary file. Failures throw kel::Error with the owner's message for creating
// (also used for putting the file in place) and for writing.
class StagedFile {
  public:
    StagedFile(std::string path, std::string createFailure, std::string writeFailure);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Write(std::string_view bytes);
    // Writes `size` bytes of `file` from `from` on, without passing them through memory.
    void CopyFrom(InputFile& file, std::size_t from, std::size_t size);
    // Flushes what is buffered and starts writing it to disk.
    void Finish();
    // Waits until the file is on disk (done by the commit for all its files at once, so that
    // the disk writes them side by side).
    void Sync();

    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }
    const std::string& Temp() const { return temp_; }
    const std::string& CreateFailure() const { return createFailure_; }
    // The temporary file is no longer this object's to remove.
    void Release() { owned_ = false; }

  private:
    [[noreturn]] void Fail(const std::string& message);
    void Flush();
    void WriteOut(std::string_view bytes);

    std::string path_;
    std::string target_;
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
