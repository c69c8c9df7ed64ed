#pragma once
// Where a save writes the new contents of its files before it puts them in place: the names it
// uses beside each file, the staged files themselves, and the sweep of what earlier saves left
// behind, found by one scan of each folder per save. No Qt.
//
// Beside a file <name>: ".<name>.XXXXXX.tmp" holds its new content, ".<name>.XXXXXX.bak" the
// old file moved aside while the new one takes its place (same random part), and in the folder
// of the save ".kelmarund-commit.XXXXXX" is the journal of the renames under way.

#include "common/error.h"
#include "state/file_checks.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

class InputFile;

inline constexpr std::string_view kJournalPrefix = ".kelmarund-commit.";

// The aside name that goes with a staged name.
std::string AsideNameOf(const std::string& temp);
// True when `candidate` is a staged (".tmp") or aside (".bak") name of the file `target`, both
// bare names; also the fixed ".<name>.tmp" of earlier versions.
bool IsStagedNameOf(const std::string& target, const std::string& candidate);
// True for a staged (not aside) name of `target` made by this version.
bool IsTempNameOf(const std::string& target, const std::string& candidate);
bool IsJournalName(std::string_view name);

// How the failure to save a file reads, worded as the platform's writer of such a file words it:
// a file stream says "Cannot create file <path>" when the file cannot be created or put in place
// and "Stream write error" when it cannot be written; the settings-file functions say "Unable to
// write to <path>" for either.
enum class FileMessages { Stream, Settings };
// The failure to create the file at `path` or to put it in place, and the failure to write it.
Error CreateFailure(FileMessages messages, const std::string& path);
Error WriteFailure(FileMessages messages, const std::string& path);

// Makes renames and new names in the open folder durable (a folder that cannot be synced is left
// as it is).
void SyncFolder(int dirFd);

// One folder where a save stages files, open, and the names it held when first scanned.
class StagingFolder {
  public:
    StagingFolder(UniqueFd dir, std::string path);

    int Fd() const { return dir_.Get(); }
    // Ends with '/' ("" for the current folder).
    const std::string& Path() const { return path_; }
    std::pair<dev_t, ino_t> Id() const { return id_; }

    // The journals found, this user's regular files only.
    std::vector<std::string> OwnJournals();
    // Journals of other users: never played.
    std::vector<std::string> ForeignJournals();
    // Removes this user's regular staged and aside files of `target` that the scan found,
    // except those named in `keep`; anything else at such names is not ours to remove.
    void SweepLeftoversOf(const std::string& target, const std::set<std::string>& keep);
    // SyncFolder of this folder.
    void Sync() const;

  private:
    const std::vector<std::string>& Names();

    UniqueFd dir_;
    std::string path_;
    std::pair<dev_t, ino_t> id_;
    bool scanned_ = false;
    std::vector<std::string> names_;
};

// The new content of one file, written to a staged file of its own in the file's folder (beside
// a link's target), created new with a name nobody can guess; the old file's owner and mode
// carry over. A FileCommit puts it in place; a StagedFile destroyed before that removes its
// staged file. Failures throw the file's CreateFailure or WriteFailure, named by path.
class StagedFile {
  public:
    // path: the file as the user knows it; name: the file it really is, in folder.
    StagedFile(std::string path, const StagingFolder& folder, std::string name,
               FileMessages messages);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Write(std::string_view bytes);
    // Writes `size` bytes of `file` from `from` on, without passing them through memory.
    void CopyFrom(InputFile& file, std::size_t from, std::size_t size);
    // Flushes what is buffered and starts writing it to disk.
    void Finish();
    // Waits until the file is on disk (done by the commit for all its files at once, so that
    // the disk writes them side by side); the staged file's identity is then known.
    void Sync();

    const std::string& Path() const { return path_; }
    const StagingFolder& Folder() const { return folder_; }
    // The bare names of the file and of its staged file in Folder().
    const std::string& Name() const { return name_; }
    const std::string& Temp() const { return temp_; }
    FileId Id() const { return id_; }
    // The failure to create the file or put it in place.
    Error CreateFailure() const { return kel::CreateFailure(messages_, path_); }
    // The staged file is no longer this object's to remove.
    void Release() { owned_ = false; }

  private:
    [[noreturn]] void Fail(const Error& failure);
    void Flush();
    void WriteOut(std::string_view bytes);

    std::string path_;
    const StagingFolder& folder_;
    std::string name_;
    std::string temp_;
    FileMessages messages_;
    std::string buffer_;
    UniqueFd fd_;
    FileId id_;
    bool owned_ = false; // the staged file is ours to remove
};

} // namespace kel
