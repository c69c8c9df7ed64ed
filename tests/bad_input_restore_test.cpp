// Restoring from damaged or hostile files: huge column files of NULs, of line ends only or of
// high bytes, a huge settings file with a huge line, row counts out of range. Each restore ends
// with the table the file rules give; none crashes or hangs.
#include "common/error.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"
#include "tests/large_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace kel;
using kel::test::HighBytes;
using kel::test::kMB;
using kel::test::TempDir;
using kel::test::WriteBytes;
using kel::test::WriteLargeFile;
using Lines = std::vector<std::string>;

namespace {

struct Restored {
    int rows;
    std::string speed;
    Lines firstColumn;      // up to three cells of column 0, each cut to 100 bytes
    std::string lastCell;   // column 0, last row
    std::size_t headerSize; // of column 0
    std::string header1;    // the header of column 1, which has no file
};

Restored Restore(const std::string& dir) {
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    RestoreAtStart(dir, grid, speed);
    Lines first;
    for (int r = 0; r < std::min(grid.RowCount(), 3); ++r)
        first.emplace_back(grid.Cell(kColN, r).substr(0, 100));
    return {grid.RowCount(),
            speed,
            first,
            std::string(grid.Cell(kColN, grid.RowCount() - 1).substr(0, 100)),
            grid.Cell(kColN, 0).size(),
            std::string(grid.Cell(kColNameShip, 0))};
}

std::string Settings(const std::string& rowCount) {
    return "[RESULT]\r\nRowCount=" + rowCount + "\r\nSpeedFleet=7.071\r\n";
}

} // namespace

TEST(BadInputRestore, HugeAndStrangeColumnFiles) {
    const std::string high = HighBytes();
    const std::string high97 = high.substr(0, 97);
    const std::string highLine = high97 + "\r\n";
    struct Case {
        const char* name;
        std::string rowCount;
        std::function<void(const std::string& path)> column;
        Restored expected;
    } cases[] = {
        {"sparse_200mb_of_nuls",
         "5",
         [](const std::string& p) { WriteLargeFile(p, 200 * kMB, std::string(1, '\0')); },
         {5, "7.071", {"", "", ""}, "", 0, "NameShip"}},
        {"200mb_of_cr_only_with_the_largest_row_count",
         "2147483647",
         [](const std::string& p) { WriteLargeFile(p, 200 * kMB, "\r"); },
         {100000, "7.071", {"", "", ""}, "", 0, "NameShip"}},
        {"200mb_of_lf_only_with_a_hex_row_count",
         "0x7FFFFFFF",
         [](const std::string& p) { WriteLargeFile(p, 200 * kMB, "\n"); },
         {100000, "7.071", {"", "", ""}, "", 0, "NameShip"}},
        {"200mb_of_high_byte_lines",
         "0x7FFFFFFF",
         [&](const std::string& p) { WriteLargeFile(p, 200 * kMB, highLine); },
         {100000, "7.071", {high97, high97, high97}, high97, 97, "NameShip"}},
        // One line: the header cell of the one row left takes all of it.
        {"200mb_of_high_bytes_without_a_line_end",
         "-5",
         [&](const std::string& p) { WriteLargeFile(p, 200 * kMB, high); },
         {1, "7.071", {high.substr(0, 100)}, high.substr(0, 100), 200 * kMB, "NameShip"}},
        {"nul_in_the_middle_ends_the_text",
         "abc",
         [](const std::string& p) { WriteBytes(p, std::string("N\r\nab\0cd\r\nef\r\n", 14)); },
         {2, "7.071", {"N", "ab"}, "ab", 1, "NameShip"}},
        {"cr_only_and_lf_only_line_ends",
         "4",
         [](const std::string& p) { WriteBytes(p, "N\r1\n\n2\r\r\n3"); },
         {4, "7.071", {"N", "1", "2"}, "3", 1, "NameShip"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "wKelmarund.ini", Settings(c.rowCount));
        c.column(dir / "~0.col");
        const Restored got = Restore(dir.Path());
        EXPECT_EQ(got.rows, c.expected.rows);
        EXPECT_EQ(got.speed, c.expected.speed);
        EXPECT_EQ(got.firstColumn, c.expected.firstColumn);
        EXPECT_EQ(got.lastCell, c.expected.lastCell);
        EXPECT_EQ(got.headerSize, c.expected.headerSize);
        EXPECT_EQ(got.header1, c.expected.header1);
    }
}

TEST(BadInputRestore, HugeSettingsFile) {
    // 10 MB of other entries around the two the restore reads, one of them a 1 MB line.
    std::string filler;
    while (filler.size() < std::size_t(5 * kMB))
        filler += "Key" + std::to_string(filler.size()) + "=some value\r\n";
    const std::string longValue(std::size_t(kMB), '9');
    struct Case {
        const char* name;
        std::string settings;
        int rows;
        std::string speed;
    } cases[] = {
        {"megabyte_speed_is_cut_to_2047",
         "[OTHER]\r\n" + filler + "[RESULT]\r\n" + filler +
             "RowCount=3\r\nSpeedFleet=" + longValue + "\r\n",
         3, longValue.substr(0, 2047)},
        {"megabyte_row_count_is_no_number",
         "[RESULT]\r\n" + filler + "RowCount=" + longValue + "\r\n" + filler, 2, "0.00"},
        {"megabyte_line_without_a_line_end",
         "[RESULT]\r\nRowCount=0x10\r\n" + filler + filler + longValue, 16, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "wKelmarund.ini", c.settings);
        const Restored got = Restore(dir.Path());
        EXPECT_EQ(got.rows, c.rows);
        EXPECT_EQ(got.speed, c.speed);
    }
}

TEST(BadInputRestore, PipesInPlaceOfTheFilesDoNotHang) {
    TempDir dir;
    WriteBytes(dir / "~0.col", "N\r\nKite\r\n");
    ASSERT_EQ(::mkfifo((dir / "wKelmarund.ini").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "~1.col").c_str(), 0644), 0);
    ::alarm(20); // a restore that waits for a writer ends the test here
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    EXPECT_THROW_MSG(RestoreAtStart(dir.Path(), grid, speed), Error,
                     "Cannot open file " + dir / "~1.col");
    ::alarm(0);
    EXPECT_EQ(grid.RowCount(), 2) << "an unreadable settings file gives the defaults";
    EXPECT_EQ(speed, "0.00");
    EXPECT_EQ(grid.Column(kColN), (Lines{"N", "Kite"}));
}
