/*
 * Checks the CSV form of a fleet table in both directions, then the short list of recent fleet
 * files. Rows go into a grid, out through FleetCsv or WriteFleetFile, back in through
 * ReadFleetFile or ParseFleetCsv, and PutFleet lays the parsed FleetRows into a second grid for
 * comparison. Failures of single file steps are provoked through a fault hook; it is state outside
 * the test, so it must be cleared before the next file work that should succeed. Table texts are
 * Windows-1251, file texts UTF-8.
 */
#include "common/cp1251.h"
#include "common/error.h"
#include "common/messages.h"
#include "state/fault_hook.h"
#include "state/fleet_file.h"
#include "state/ini_file.h"
#include "state/recent_fleets.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::Snapshot;
using kel::test::TempDir;
using kel::test::WriteBytes;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// The result is dereferenced unchecked, so pass only text that Windows-1251 can represent.
std::string W(const std::string& utf8) {
    return *Utf8ToCp1251(utf8);
}

// Every cell of the table, row 0 included.
Rows Cells(const kvStringGrid& grid) {
    Rows rows;
    for (int row = 0; row < grid.RowCount(); ++row) {
        rows.emplace_back();
        for (int col = 0; col < grid.ColCount(); ++col)
            rows.back().emplace_back(grid.Cell(col, row));
    }
    return rows;
}

// Rows 1 .. of the table, columns 1 .. 7.
Rows DataCells(const kvStringGrid& grid) {
    Rows rows = Cells(grid);
    // The grid must have its header row here, as erasing from an empty vector is undefined. Column
    // 0 goes the same way below, so row numbers are not compared through this helper.
    rows.erase(rows.begin());
    for (auto& row : rows)
        row.erase(row.begin());
    return rows;
}

// Sets the table up anew and puts rows[r] at table row r + 1, under the header. The rows start
// with column 0, so a totals row brings its own "RES". A row shorter than the table leaves its
// remaining cells untouched.
void SetRows(kvStringGrid& grid, const Rows& rows) {
    SetupFleetTable(grid);
    grid.SetRowCount(int(rows.size()) + 1);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c)
            grid.SetCell(c, r + 1, rows[std::size_t(r)][std::size_t(c)]);
}

// A fleet with what a CSV file must carry safely: Cyrillic, commas, quotes, spaces, empty
// cells, a control byte (as a column file may hold), a totals row.
Rows SampleFleet() {
    return {{"1", W("Крейсер «Ёж»"), "12", "50.5", "10", "1.5", "7.071", "-"},
            {"2", "Barge, heavy", "1", "0", "0", "0", "0.000", W("тянет \"на буксире\"")},
            {"3", " spaced ", "", "1e3", "", "", "", "\x1F"},
            {"RES", "-", "13", "607", "120", "-", "5.123", "-"}};
}

FleetRows Parse(const std::string& csv, const NumberSeparators& seps = {}) {
    return ParseFleetCsv(csv, kFleetColumns, "f.csv", seps);
}

// Uses a freshly set-up table, so that nothing of an earlier case shows through. The speed is
// handed out only if the caller asks for it. Column N is missing from the result; check numbering
// on a grid directly.
Rows Put(FleetRows fleet, std::string* speed = nullptr) {
    kvStringGrid grid;
    SetupFleetTable(grid);
    std::string s;
    PutFleet(grid, std::move(fleet), s);
    if (speed)
        *speed = s;
    return DataCells(grid);
}

} // namespace

TEST(FleetFile, WritesCsvAsSpreadsheetsReadIt) {
    kvStringGrid grid;
    SetRows(grid, SampleFleet());
    // The expected text is UTF-8 although the cells hold Windows-1251. Only the fields with a
    // comma or a quote are quoted, and a quote inside is doubled; outer spaces and the control
    // byte go out bare. The last line ends in \r\n too.
    EXPECT_EQ(FleetCsv(grid), "N,NameShip,Count,MassShip,MassDrive,TechDrive,Speed,Text\r\n"
                              "1,Крейсер «Ёж»,12,50.5,10,1.5,7.071,-\r\n"
                              "2,\"Barge, heavy\",1,0,0,0,0.000,\"тянет \"\"на буксире\"\"\"\r\n"
                              "3, spaced ,,1e3,,,,\x1F\r\n"
                              "RES,-,13,607,120,-,5.123,-\r\n");
}

TEST(FleetFile, OwnFileReadsBackCellForCell) {
    const TempDir dir;
    kvStringGrid grid;
    SetRows(grid, SampleFleet());
    WriteFleetFile(dir / "fleet.csv", grid);

    kvStringGrid back;
    SetupFleetTable(back);
    std::string speed;
    PutFleet(back, ReadFleetFile(dir / "fleet.csv", kFleetColumns), speed);
    EXPECT_EQ(Cells(back), Cells(grid));
    // The speed comes out of the file as well, from the Speed cell of the last "RES" row.
    EXPECT_EQ(speed, "5.123");
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u); // no temporary file left
}

// Megabytes of rows, their names longer after the first hundred than before.
TEST(FleetFile, LargeFileReadsBackCellForCell) {
    const TempDir dir;
    Rows rows;
    for (int r = 1; r <= 30000; ++r) {
        std::string name = W("Крейсер ") + std::to_string(r);
        // Row 149 gets 149 % 50 = 49 extra letters and row 150 none, so line lengths keep
        // changing. Each \xC6 is one byte in the table but two in the UTF-8 file.
        if (r > 100)
            name += W(" ладья ёж") + std::string(std::size_t(r % 50), '\xC6');
        rows.push_back({std::to_string(r), name, std::to_string(r % 999), "50.5", "10", "1.5",
                        "7.071", r % 7 == 0 ? "\"quoted, text\"" : "-"});
    }
    kvStringGrid grid;
    SetRows(grid, rows);
    WriteFleetFile(dir / "fleet.csv", grid);
    // 2u << 20 is 2097152 bytes. Without this check a shortened sample would still pass while no
    // longer being a large file.
    ASSERT_GT(std::filesystem::file_size(dir / "fleet.csv"), 2u << 20);

    kvStringGrid back;
    SetupFleetTable(back);
    std::string speed;
    PutFleet(back, ReadFleetFile(dir / "fleet.csv", kFleetColumns), speed);
    EXPECT_EQ(Cells(back), Cells(grid));
}

TEST(FleetFile, ReadsWhatSpreadsheetsWrite) {
    // Decimal comma and a no-break space between groups. With these, "1,5" under Count becomes
    // "1.5"; with the default separators it stays "1,5". Speed and Text are not converted under
    // either.
    const NumberSeparators comma{",", "\u00A0"};
    const struct {
        const char* name;
        std::string csv;
        NumberSeparators seps;
        Rows rows; // columns 1 .. 7 of the data rows
        std::string speed = "0.000";
    } cases[] = {
        {"comma_with_header",
         "N,NameShip,Count\r\n1,A,2\r\n2,B,3\r\n",
         {},
         {{"A", "2", "", "", "", "", ""}, {"B", "3", "", "", "", "", ""}}},
        {"semicolon_bom_lf",
         "\xEF\xBB\xBFN;NameShip;Count\n7;\"a;b\";1,5\n",
         comma,
         {{"a;b", "1.5", "", "", "", "", ""}}},
        {"tab_no_header", "1\tA\t2\n", {}, {{"A", "2", "", "", "", "", ""}}},
        {"quoted_breaks_and_quotes",
         "1,\"two\r\nlines\",\"say \"\"hi\"\"\"\r\n",
         {},
         {{"two lines", "say \"hi\"", "", "", "", "", ""}}},
        {"cyrillic_header_any_case",
         "n,nameship\n1,Ладья Ёё\n",
         {},
         {{W("Ладья Ёё"), "", "", "", "", "", ""}}},
        {"extra_columns_dropped",
         "1,a,1,2,3,4,5,t,extra,more\n",
         {},
         {{"a", "1", "2", "3", "4", "5", "t"}}},
        // Grouped and decimal-comma numbers in the input columns only; the rest as it stands.
        {"locale_numbers",
         "1,\"1 234,5\",\"1 234,5\",\"2,5\",\"0,1\",\"3,0\",\"7,5\",\"1,5\"\n",
         comma,
         {{"1 234,5", "1234.5", "2.5", "0.1", "3.0", "7,5", "1,5"}}},
        {"point_locale_keeps_commas", "1;x;1,5\n", {}, {{"x", "1,5", "", "", "", "", ""}}},
        {"totals_row_kept_last",
         "5,A,1\n9,-,1,,,,3.5\nRES,-,2,,,,4.25\n",
         {},
         {{"A", "1", "", "", "", "", ""},
          {"-", "1", "", "", "", "3.5", ""},
          {"-", "2", "", "", "", "4.25", ""}},
         "4.25"},
        {"empty_lines_skipped",
         "\r\n1,a\r\n\r\n\r\n2,b",
         {},
         {{"a", "", "", "", "", "", ""}, {"b", "", "", "", "", "", ""}}},
        {"header_only",
         "N,NameShip,Count,MassShip,MassDrive,TechDrive,Speed,Text\r\n",
         {},
         {{"", "", "", "", "", "", ""}}},
    };
    // A case without a "RES" row expects the speed "0.000". In totals_row_kept_last the row
    // numbered 9 looks like totals but is plain data; the speed 4.25 is taken from "RES" alone.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string speed;
        const Rows rows = Put(Parse(test.csv, test.seps), &speed);
        EXPECT_EQ(rows, test.rows);
        EXPECT_EQ(speed, test.speed);
    }
    // Numbered again from 1, a last "RES" kept.
    kvStringGrid grid;
    SetupFleetTable(grid);
    std::string speed;
    // The file's numbers 5 and 9 are replaced by 1 and 2, while "RES" stays because it is in the
    // last row.
    PutFleet(grid, Parse("5,A\n9,B\nRES,-\n"), speed);
    EXPECT_EQ(grid.Cell(kColN, 1), "1");
    EXPECT_EQ(grid.Cell(kColN, 2), "2");
    EXPECT_EQ(grid.Cell(kColN, 3), "RES");
}

TEST(FleetFile, InvalidUtf8AndForeignCharactersBecomeQuestionMarks) {
    const FleetRows fleet = Parse("1,caf\xC3\xA9 \xFF\xFE,\xE2\x82\xAC\n");
    // The count is by character where the UTF-8 is valid and by byte where it is not: é is two
    // bytes but counts once, \xFF and \xFE once each, 1 + 2 = 3.
    EXPECT_EQ(fleet.replaced, 3u); // é and two bytes that are no UTF-8; € is in Windows-1251
    EXPECT_EQ(fleet.columns[kColNameShip].Text(1), "caf? ??");
    EXPECT_EQ(fleet.columns[kColCount].Text(1), "\x88");
    EXPECT_NE(FleetReplacedCharactersMessage(3).find("3 знака"), std::string::npos);
}

TEST(FleetFile, BadFilesAreRefusedWithTheirMessageAndChangeNothing) {
    const TempDir dir;
    // The explicit length carries the bytes after the embedded \0, where a plain literal would be
    // cut off. The nine bytes include the literal's closing null.
    WriteBytes(dir / "binary.csv", std::string("1,a\n\x01\x02\0\x03", 9));
    WriteBytes(dir / "long.csv", "1," + std::string(kMaxFleetLineBytes, 'x') + "\n");
    // One byte over the limit and no line break, so the length must be checked at the end of the
    // file as well as at a line's end.
    WriteBytes(dir / "long_last.csv", std::string(kMaxFleetLineBytes + 1, 'x'));
    std::string rows;
    // As many lines as the table has rows in all; with the header that is one too many.
    for (int i = 0; i < kMaxRowCount; ++i)
        rows += "1\n";
    WriteBytes(dir / "rows.csv", rows);
    // A blocking open of a FIFO for reading waits for a writer. There is none here, so a reader
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.csv");
    WriteBytes(dir / "locked.csv", "1,a\n");

    const struct {
        const char* name;
        const char* pattern;
    } cases[] = {
        {"missing.csv", kFleetMissing},  {"folder.csv", kFleetNotFile},
        {"fifo.csv", kFleetNotFile},     {"binary.csv", kFleetBinary},
        {"long.csv", kFleetLongLine},    {"long_last.csv", kFleetLongLine},
        {"rows.csv", kFleetTooManyRows}, {"locked.csv", kFleetUnreadable},
    };
    // Unreadable for root too: the opening fails as a denied permission would.
    SetFaultHook([&](FileStep step, const std::string& path) {
        // A returned errno makes the step fail with it, and 0 lets the step go on. The path is
        // compared so that the other cases open their files normally.
        return step == FileStep::Open && path == dir / "locked.csv" ? EACCES : 0;
    });
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = dir / test.name;
        try {
            ReadFleetFile(path, kFleetColumns);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            // The whole message is compared, path included, so each kind of bad file must be told
            // apart from the others.
            EXPECT_EQ(std::string(e.what()), WithArg(test.pattern, path));
        }
    }
    // The hook holds a reference to dir and would outlive it if left set.
    SetFaultHook({});

    // The last rows the table holds are still read.
    rows.resize(rows.size() - 2);
    // Two bytes less is one "1\n" less: kMaxRowCount - 1 data rows and the header fill the table
    // exactly.
    EXPECT_EQ(Parse(rows).rows, kMaxRowCount - 1);
}

TEST(FleetFile, WriteIsWholeOrNothingAndKeepsALink) {
    const TempDir dir;
    kvStringGrid grid;
    SetRows(grid, SampleFleet());
    WriteBytes(dir / "old.csv", "old fleet\r\n");
    // Each turn breaks one step of the write with a full disk. Whichever it is, the old file must
    // survive unchanged.
    for (const FileStep failing :
         {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Rename}) {
        SCOPED_TRACE(int(failing));
        SetFaultHook(
            [&](FileStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
        try {
            WriteFleetFile(dir / "old.csv", grid);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), WithArg(kFleetNotWritten, dir / "old.csv"));
        }
        // Cleared in every turn, because the lambda refers to this turn's loop variable.
        SetFaultHook({});
        // Comparing the whole folder also shows that a failed write leaves no temporary file
        // behind.
        EXPECT_EQ(Snapshot(dir.Path()),
                  (std::map<std::string, std::string>{{"old.csv", "old fleet\r\n"}}));
    }

    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real/fleet.csv", "old");
    // The relative target is resolved from the link's own folder. A rename onto the link itself
    // would replace it with a regular file, so both the link and its target are checked below.
    std::filesystem::create_symlink("real/fleet.csv", dir / "link.csv");
    WriteFleetFile(dir / "link.csv", grid);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
    EXPECT_EQ(ReadBytes(dir / "real/fleet.csv"), FleetCsv(grid));
    EXPECT_EQ(Snapshot(dir / "real").size(), 1u);

    // A row whose line the reader would refuse is not written.
    kvStringGrid huge;
    // The name alone uses up the limit, and the number and comma before it push the line over.
    SetRows(huge, {{"1", std::string(kMaxFleetLineBytes, 'x')}});
    EXPECT_THROW_MSG(WriteFleetFile(dir / "old.csv", huge), Error, WithArg(kFleetRowTooLong, "1"));
    EXPECT_EQ(ReadBytes(dir / "old.csv"), "old fleet\r\n");

    // A folder in the way is refused, not replaced.
    std::filesystem::create_directory(dir / "dir.csv");
    EXPECT_THROW(WriteFleetFile(dir / "dir.csv", grid), Error);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dir.csv"));
}

TEST(RecentFleets, NewestFirstFiveAtMostInTheirOwnSection) {
    const TempDir dir;
    // The settings file already holds another section, which adding fleets must leave alone.
    WriteBytes(dir / kSettingsFileName, "[RESULT]\r\nRowCount=7\r\n");
    for (const char* path : {"/a.csv", "/b.csv", "/c.csv", "/d.csv", "/e.csv", "/f.csv"})
        AddRecentFleet(dir.Path(), path);
    // After six additions /a.csv has dropped out, leaving f, e, d, c, b. Adding /c.csv again moves
    // it to the front instead of listing it twice, so nothing else is lost.
    EXPECT_EQ(AddRecentFleet(dir.Path(), "/c.csv"),
              (std::vector<std::string>{"/c.csv", "/f.csv", "/e.csv", "/d.csv", "/b.csv"}));
    EXPECT_EQ(AddRecentFleet(dir.Path(), "/x\n.csv").size(), 5u); // not storable: not kept
    // Read again from the file, so the order is shown to be stored and not just returned.
    EXPECT_EQ(ReadRecentFleets(dir.Path()),
              (std::vector<std::string>{"/c.csv", "/f.csv", "/e.csv", "/d.csv", "/b.csv"}));
    EXPECT_EQ(IniReadInt(dir / kSettingsFileName, "RESULT", "RowCount", 0), 7);
    // An empty folder, with no settings file, gives an empty list and no error.
    EXPECT_TRUE(ReadRecentFleets(TempDir().Path()).empty());
}
