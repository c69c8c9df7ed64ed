#pragma once
// Several staged files put in place together: after a failed step, a crash or a power cut the
// files hold either all their old contents or all their new ones. No Qt.
//
// Once every file is staged and on disk, a journal beside them lists the renames still to do;
// the old files are moved aside, the new ones put in their places, and the journal removed. A
// failed rename undoes the ones before it; a journal found later (a crash, a power cut) is
// played to its end before the folder is read or saved again. The files keep their names and
// formats: a program that knows nothing of the journal still finds whole files. Written here:
// the libraries that commit several files at once keep them in a store of their own.

#include "state/file_io.h"

#include <deque>
#include <string>

namespace kel {

class FileCommit {
  public:
    // dir: the folder of the journal ("" or ending in '/'), normally that of the files.
    explicit FileCommit(std::string dir);
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // The first call takes the folder for this commit; a second running copy saving there at
    // the same moment makes it throw createFailure. It finishes an interrupted commit first.
    StagedFile& Stage(std::string path, std::string createFailure, std::string writeFailure);
    // Syncs every staged (and finished) file, then puts them in place in the order staged. On a
    // failure throws the write failure of a file that could not be synced or the create failure
    // of one that could not be put in place, all files as before.
    void Commit();

  private:
    void Lock(const std::string& failure);
    std::string WriteJournal();

    std::string dir_;
    int lock_ = -1;
    std::deque<StagedFile> files_;
};

// Plays an interrupted commit of the folder to its end, as far as the folder allows; done at
// start, before the files are read. Unless another running copy is saving there.
void FinishInterruptedCommit(const std::string& dir);

} // namespace kel
