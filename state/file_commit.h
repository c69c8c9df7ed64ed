#pragma once
// Several staged files put in place together: after a failed step, a crash or a power cut the
// files hold either all their old contents or all their new ones. No Qt.
//
// Once every file is staged and on disk and the staged names are durable, a journal beside
// them lists the renames still to do; the old files are moved aside, the new ones put in their
// places, and the journal removed. A failed rename undoes the ones before it. A journal found
// later (a crash, a power cut) is played to its end while every file is still the one it
// recorded, and otherwise rolled back; one of another user is never played. The files keep
// their names and formats: a program that knows nothing of the journal still finds whole files.
// Written here: the libraries that commit several files at once keep them in a store of their
// own.

#include "state/folder_lock.h"
#include "state/staging.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kel {

class FileCommit {
  public:
    // dir: the folder of the files ("" or ending in '/'). Takes the folder's lock for this
    // commit, then finishes or rolls back an interrupted commit of the folder; when one can be
    // neither, throws "Cannot create file <the file in its way>". The files read after that are
    // those the commit replaces. When another running copy saves there (or the folder has no
    // room for a lock) the lock is not had: the commit does nothing, and its first Stage
    // throws that file's CreateFailure.
    explicit FileCommit(std::string dir);
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // A new content for the file `path`, in the commit's folder, whose failures read as
    // `messages` word them; a link there is followed as FindPlace allows, and otherwise the
    // file is refused with its CreateFailure.
    StagedFile& Stage(std::string path, FileMessages messages = FileMessages::Stream);
    // Syncs every staged (and finished) file, then puts them in place in the order staged. On a
    // failure throws the WriteFailure of a file that could not be synced or the CreateFailure
    // of one that could not be put in place (or the journal's, "Cannot create file
    // <folder>.kelmarund-commit"), all files as before.
    void Commit();

  private:
    StagingFolder& FolderFor(Place& place);
    std::string WriteJournal();

    std::string dir_;
    std::deque<StagingFolder> folders_; // the commit's own first
    std::optional<FolderLock> lock_;
    std::set<std::string> keep_; // names an interrupted commit still needs
    // Last: the staged files, which refer to their folders, go before them.
    std::deque<StagedFile> files_;
};

// One file of the user's choosing replaced whole: the new content staged beside it (beside a
// link's target, as FindPlace allows), synced and renamed over it, with no lock and no journal.
// Throws a file stream's CreateFailure or WriteFailure and leaves the file as it was.
void ReplaceFile(const std::string& path, std::string_view bytes);

// The saved files of a folder as a restore reads them: an interrupted commit finished or rolled
// back first, unless another copy is saving there (then it waits a moment for the save to end),
// and no save of another copy under way while this object lives.
class FolderReading {
  public:
    explicit FolderReading(const std::string& dir);
    // The path to read for the saved file `name`: the file itself, or the file a commit that
    // could not be finished moved aside, so that the files read are all of one save.
    std::string PathOf(const std::string& name) const;
    // The message about journals that could not be played, "" when there were none.
    const std::string& Notice() const { return notice_; }

  private:
    std::string dir_;
    std::optional<FolderLock> lock_;
    std::map<std::string, std::string> readInstead_;
    std::string notice_;
};

} // namespace kel
