#include "state/saved_state.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/program_info.h"
#include "state/column_file.h"
#include "state/file_io.h"
#include "state/ini_file.h"
#include "table/fleet_table.h"

#include <deque>

namespace kel {

namespace {

constexpr const char* kSettingsFile = "wKelmarund.ini";
constexpr int kDefaultRowCount = 2;
constexpr const char* kDefaultSpeed = "0.00";

// Stages all nine files, then puts them in place, columns first and the settings file last; a
// failure while staging leaves every old file untouched and no temporary file behind.
template <typename Entries>
void SaveState(const std::string& baseDir, const kvStringGrid& grid, Entries writeEntries) {
    std::deque<StagedFile> columns;
    for (int col = 0; col < kFleetColumns; ++col) {
        const std::string path = baseDir + ColumnFileName(col);
        StagedFile& file = columns.emplace_back(
            path, ErrorWith("Cannot create file %s", path).what(), "Stream write error");
        WriteColumn(grid, col, file);
        file.Finish();
    }
    IniEdit settings(baseDir + kSettingsFile);
    writeEntries(settings);
    settings.Stage();
    for (StagedFile& file : columns)
        file.Commit();
    settings.Commit();
    SyncDirectory(baseDir);
}

void WriteResult(IniEdit& settings, const kvStringGrid& grid, const std::string& speedText) {
    settings.WriteInt("RESULT", "RowCount", grid.RowCount());
    settings.WriteStr("RESULT", "SpeedFleet", speedText);
}

} // namespace

void RestoreAtStart(const std::string& baseDir, kvStringGrid& grid, std::string& speedText) {
    const std::string settings = baseDir + kSettingsFile;
    // SetRowCount keeps the count within 1 .. kMaxRowCount.
    grid.SetRowCount(IniReadInt(settings, "RESULT", "RowCount", kDefaultRowCount));
    IniReadStr(settings, "RESULT", "SpeedFleet", kDefaultSpeed, speedText);
    for (int col = 0; col < kFleetColumns; ++col) {
        const std::string path = baseDir + ColumnFileName(col);
        if (IsExistingFile(path))
            LoadColumn(path, grid, col);
    }
}

void SaveAfterCalculation(const std::string& baseDir, const kvStringGrid& grid,
                          const std::string& speedText) {
    SaveState(baseDir, grid, [&](IniEdit& settings) { WriteResult(settings, grid, speedText); });
}

void SaveAtClose(const std::string& baseDir, kvStringGrid& grid, TColSet& numCols,
                 const std::string& speedText) {
    FillBlankCells(grid, numCols);
    SaveState(baseDir, grid, [&](IniEdit& settings) {
        WriteResult(settings, grid, speedText);
        settings.WriteStr("COMMON", "Vorlanthex", "for Telkiva");
        settings.WriteStr("COMMON", "DateClose", NowDateTimeText());
        settings.WriteStr("COMMON", "(c)", kCreditText);
        settings.WriteStr("COMMON", "http", kHomePage);
    });
}

} // namespace kel
