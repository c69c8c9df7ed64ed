#pragma once
// The table, its row count and the last fleet speed kept between runs in the program's folder:
// the settings file "wKelmarund.ini" and the column files "~0.col" ... "~7.col". No Qt.

#include "state/saved_files.h"
#include "table/kv_string_grid.h"

#include <string>

namespace kel {

// baseDir ends with '/'. Row count and speed come from the settings file (2 rows and "0.00"
// when missing), then each existing column file fills its column. A failure throws kel::Error
// and leaves what was restored up to there.
void RestoreAtStart(const std::string& baseDir, kvStringGrid& grid, std::string& speedText);

// The eight column files, then the row count and the speed, in baseDir, which is created when it
// is missing. Either every file is replaced or, when a failure is thrown, every file is left as
// it was.
void SaveAfterCalculation(const std::string& baseDir, const kvStringGrid& grid,
                          const std::string& speedText);

// Fills blank cells, then saves like SaveAfterCalculation plus the "COMMON" entries.
void SaveAtClose(const std::string& baseDir, kvStringGrid& grid, const std::string& speedText);

} // namespace kel
