#pragma once
// The steps since the last full save: a recovery file of the program's own beside the nine saved
// files, ".kelmarund.steps". Each finished step of the history is appended and synced before the
// next user event; a full save starts the file afresh; at start its steps are replayed over the
// table the nine files gave. No Qt.
//
// The file starts with the identity of the settings file it follows (inode, size, time of last
// write), so that it is never replayed over files it does not belong to. Each record carries its
// length and a checksum: a record cut short or garbled, and all after it, is dropped whole.

#include "state/file_checks.h"
#include "table/string_grid.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

class StepLog {
  public:
    static constexpr const char* kFileName = ".kelmarund.steps";
    // A larger file is set aside unread; a step that would make the file larger is not kept.
    static constexpr std::size_t kMaxBytes = 256u << 20;

    // After the restore: replays over the table the steps the file holds for the saved files in
    // baseDir, and keeps the file for the steps to come. A file that is torn, not this user's,
    // too large or of other saved files is renamed aside; the text for the user says so once
    // (empty when there is nothing to tell). The steps a torn file held up to the tear are
    // replayed and kept.
    std::string Start(const std::string& baseDir, StringGrid& grid, std::string& speedText);

    // A finished step's record (see TableHistory::SetStepListener); nothing is written yet.
    void Add(std::string_view record);
    // Appends the records added since the last call and syncs them. A failure throws kel::Error
    // once; no further step is kept until the next Restart.
    void Flush();
    // The nine files have just been saved in full: the file starts afresh, belonging to them
    // (unless another copy of the program, started first, keeps its steps there).
    // Records added before, and those added after it up to the next Flush (the record of the
    // step that saved), are dropped, as the save holds them. Throws kel::Error on failure.
    void Restart();

  private:
    void Create(std::string_view records);

    std::string baseDir_;
    std::string path_;
    UniqueFd dir_;
    UniqueFd fd_;
    std::size_t size_ = 0;
    std::string pending_;
    bool on_ = false;
    bool restarted_ = false;  // since the last Flush
    bool othersFile_ = false; // another copy of the program keeps its steps in the file
};

} // namespace kel
