#include "state/saved_state.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/program_info.h"
#include "state/column_file.h"
#include "state/file_checks.h"
#include "state/file_commit.h"
#include "state/ini_file.h"
#include "state/input_file.h"
#include "state/saved_files.h"
#include "table/fleet_table.h"

namespace kel {

namespace {

constexpr int kDefaultRowCount = 2;
constexpr const char* kDefaultSpeed = "0.00";

// Stages all nine files, then puts them in place together, columns first and the settings
// file last: a failure, a crash or a power cut leaves the files of one save, never a mix.
template <typename Entries>
void SaveState(const std::string& baseDir, const kvStringGrid& grid, Entries writeEntries) {
    // A folder that cannot be made, like one where another copy saves, shows up as the first
    // file's own "Cannot create file".
    MakeFolder(baseDir);
    FileCommit commit(baseDir);
    for (int col = 0; col < kFleetColumns; ++col) {
        StagedFile& file = commit.Stage(baseDir + ColumnFileName(col));
        WriteColumn(grid, col, file);
        file.Finish();
    }
    IniEdit settings(baseDir + kSettingsFileName);
    writeEntries(settings);
    settings.Stage(commit);
    commit.Commit();
}

void WriteResult(IniEdit& settings, const kvStringGrid& grid, const std::string& speedText) {
    settings.WriteInt("RESULT", "RowCount", grid.RowCount());
    settings.WriteStr("RESULT", "SpeedFleet", speedText);
}

} // namespace

void RestoreAtStart(const std::string& baseDir, kvStringGrid& grid, std::string& speedText) {
    // A save cut short is finished first, and none of another copy runs while the files are
    // read: they are those of one save.
    const FolderReading folder(baseDir);
    const std::string settings = folder.PathOf(kSettingsFileName);
    // SetRowCount keeps the count within 1 .. kMaxRowCount.
    grid.SetRowCount(IniReadInt(settings, "RESULT", "RowCount", kDefaultRowCount));
    IniReadStr(settings, "RESULT", "SpeedFleet", kDefaultSpeed, speedText);
    for (int col = 0; col < kFleetColumns; ++col) {
        const std::string path = folder.PathOf(ColumnFileName(col));
        if (IsExistingFile(path))
            LoadColumn(path, grid, col);
    }
    if (!folder.Notice().empty())
        throw Error(folder.Notice());
}

void SaveAfterCalculation(const std::string& baseDir, const kvStringGrid& grid,
                          const std::string& speedText) {
    SaveState(baseDir, grid, [&](IniEdit& settings) { WriteResult(settings, grid, speedText); });
}

void SaveAtClose(const std::string& baseDir, kvStringGrid& grid, const std::string& speedText) {
    FillBlankCells(grid);
    SaveState(baseDir, grid, [&](IniEdit& settings) {
        WriteResult(settings, grid, speedText);
        settings.WriteStr("COMMON", "Vorlanthex", "for Telkiva");
        settings.WriteStr("COMMON", "DateClose", NowDateTimeText());
        settings.WriteStr("COMMON", "(c)", kCreditText);
        settings.WriteStr("COMMON", "http", kHomePage);
    });
}

} // namespace kel
