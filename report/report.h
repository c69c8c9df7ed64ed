#pragma once
// The fleet table's fixed-width text report: its lines and the writing of the report file. No Qt.

#include "table/kv_string_grid.h"

#include <string>
#include <string_view>

namespace kel {

// Where the report's lines go: every line UTF-8, without the line end. A failed write throws
// kel::Error. A sink may keep lines back and send them on in blocks; Flush, called at the end of
// each part of the report (header, rows, footer), sends what it holds, so that a failure still
// belongs to its part.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void WriteLine(std::string_view utf8Line) = 0;
    virtual void Flush() {}
};

// The line of one data row in the cells' Windows-1251, laid out one byte one character so that
// the columns line up: N | NameShip | Count | MassShip | MassDrive | Drive | Speed | Text. A text
// wider than its column is written whole and shifts the rest of the line. WriteReportTo converts
// it to UTF-8 for the sink.
std::string ReportRowLine(const kvStringGrid& grid, int row);

// Sends the report of the table to sink, moving the current row through the data rows. A failure
// in the header ends the report there. A failure in the rows ends the rows, the footer is still
// written, and then the failure is thrown; a failure in the footer skips the rest of it. The
// first failure is the one thrown.
void WriteReportTo(ReportSink& sink, kvStringGrid& grid, const std::string& dateText);

// Fills blank cells, then writes the report into the file at path (replaced when it exists), with
// the date and time of now, or with dateText (UTF-8). Failures are kel::Error with the I/O
// message ("File access denied", "Disk full", "I/O error 5"); the file is closed on every path.
void WriteReport(const std::string& path, kvStringGrid& grid);
void WriteReport(const std::string& path, kvStringGrid& grid, const std::string& dateText);

} // namespace kel
