#pragma once
// Fleet files: a table kept apart from the program's folder as a CSV file that spreadsheets open
// as it is (UTF-8, comma-separated, CR LF, the header line first), and read back from what a
// spreadsheet saves. No Qt.

#include "table/clipboard.h"
#include "table/kv_string_grid.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

// Refused beyond these: a line of a fleet is some dozens of bytes.
inline constexpr std::size_t kMaxFleetLineBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxFleetFileBytes = std::size_t(512) << 20;

// The table's data rows as the CSV text of a fleet file: the eight headers, then each row, the
// totals row too, every cell's text as it stands, converted from Windows-1251. Throws kel::Error
// for a row whose line would be longer than a fleet file's line may be.
std::string FleetCsv(const kvStringGrid& grid);

// The rows read from a fleet file, not yet in a table.
struct FleetRows {
    std::vector<ColumnTexts> columns; // one per table column; data rows from 1 on, 0 empty
    int rows = 0;
    std::size_t replaced = 0; // characters that became '?'
};

// The rows of a CSV text: the separator (comma, semicolon or tab) taken from the first line, a
// UTF-8 byte-order mark passed over, quoted fields with their line breaks as spaces, a header
// line skipped, fields past the table's columns dropped. Where the locale writes a decimal
// comma, a number in its form in Count, MassShip, MassDrive or TechDrive is written with a point,
// as a paste does it. Throws kel::Error naming `path` for a binary text, a line over
// kMaxFleetLineBytes or more data rows than the table holds. A binary text is one holding NUL.
FleetRows ParseFleetCsv(std::string_view csv, int colCount, const std::string& path,
                        const NumberSeparators& separators = {});

// The file read as ParseFleetCsv reads a text. Only a regular file is opened, and never one
// that would make the reading wait (a pipe). Throws kel::Error naming the file.
FleetRows ReadFleetFile(const std::string& path, int colCount,
                        const NumberSeparators& separators = {});

// The table takes the rows: the headers stay, column 0 is numbered again (a last row marked as
// totals keeps its mark) and the speed field takes the totals row's speed, "0.000" without one.
// An empty fleet leaves the header row and an empty row 1.
void PutFleet(kvStringGrid& grid, FleetRows fleet, std::string& speedText);

// ReadFleetFile, then PutFleet: the table changes only when the file was read whole. Gives the
// number of characters that became '?'.
std::size_t OpenFleetFile(const std::string& path, kvStringGrid& grid, std::string& speedText,
                          const NumberSeparators& separators = {});

// Writes FleetCsv to `path` whole or not at all: a temporary file in the same folder, synced,
// then renamed over the old one, which stays as it was on any failure. A symbolic link stays and
// its target gets the new file. Throws kel::Error naming the file.
void WriteFleetFile(const std::string& path, const kvStringGrid& grid);

} // namespace kel
