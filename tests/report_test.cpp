/*
 * Checks the padding helpers, the fleet report built on them, and what is left of a report when
 * writing fails. The Report fixture supplies a fleet table and a temporary folder. Tests fill the
 * table and then take one of three ways: a single row line as a string, a whole report written to
 * a file and read back, or a report sent to RecordingSink, which fails at chosen lines. Names and
 * texts are in code page 1251, so column widths count one byte a character.
 */
#include "calc/fleet_speed.h"
#include "common/cp1251.h"
#include "common/error.h"
#include "report/padding.h"
#include "report/report.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using namespace kel;
namespace fs = std::filesystem;

namespace {

// A fixed date keeps the output the same on each run, so whole files can be compared with the
// fixtures.
const std::string kDate = "20.12.2026 19:05:03";

// Binary mode keeps CR LF as it stands. A file that cannot be opened gives an empty string and no
// error, so a mistyped fixture name shows up as a text mismatch.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const char* name) {
    return ReadAll(fs::path(KEL_FIXTURE_DIR) / name);
}

std::string Cp1251(const char* utf8) {
    return Utf8ToCp1251(utf8).value();
}

using Row = std::vector<std::string>; // columns 0..7

class Report : public ::testing::Test {
  protected:
    void SetUp() override { SetupFleetTable(grid); }

    void SetRows(const std::vector<Row>& rows) {
        // One more than the data, since row 0 is the header and rows[r] goes to grid row r + 1. A
        // short Row sets only its first columns and leaves the others as they were.
        grid.SetRowCount(int(rows.size()) + 1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                grid.SetCell(int(c), int(r) + 1, rows[r][c]);
    }

    const kel::test::TempDir temp;
    // Built from temp, so temp has to stay declared above it: members are initialised in the order
    // of declaration.
    const fs::path dir{temp.Path()};
    kvStringGrid grid;
};

// Notes which writes went through and fails the writes whose number (from 0) is in failAt.
class RecordingSink : public ReportSink {
  public:
    explicit RecordingSink(std::set<int> failAt = {}) : failAt_(std::move(failAt)) {}
    void WriteLine(std::string_view) override {
        // Failed attempts take a number too. After a failure at 8 the next line is 9, and 8 is
        // simply absent from written.
        const int n = attempts_++;
        if (failAt_.contains(n))
            throw Error("fail " + std::to_string(n));
        written.push_back(n);
    }
    std::vector<int> written;

  private:
    std::set<int> failAt_;
    int attempts_ = 0;
};

} // namespace

// A width above 255, or one no larger than the text, leaves the text as it is. When centring
// leaves an odd number of spaces, the extra one goes to the end: "Ark" in 18 has 15 to share, 7
// before and 8 after.
TEST(Padding, PadsUpToTheWidthAndNeverCuts) {
    struct Case {
        const char* name;
        std::string input;
        int width;
        int mode; // AlignTo mode; 0 and 2 also check PadTo and AssignPadded with '.'
        std::string aligned;
    } cases[] = {
        {"left", "ab", 5, 0, "ab   "},
        {"right", "ab", 5, 2, "   ab"},
        {"right_any_higher_mode", "ab", 5, 7, "   ab"},
        {"centre_even", "ab", 6, 1, "  ab  "},
        {"centre_odd_space_to_the_end", "Ark", 18, 1, "       Ark        "},
        {"centre_empty", "", 3, 1, "   "},
        {"already_wide", "abcdef", 4, 2, "abcdef"},
        {"exactly_wide", "abcd", 4, 1, "abcd"},
        {"zero_width", "ab", 0, 0, "ab"},
        {"negative_width", "ab", -3, 2, "ab"},
        {"width_255", "a", 255, 2, std::string(254, ' ') + "a"},
        {"width_256_unchanged", "a", 256, 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.input;
        AlignTo(s, c.width, c.mode);
        EXPECT_EQ(s, c.aligned);
        // PadTo and AssignPadded choose the side with a bool, so they have no counterpart to
        // centring.
        if (c.mode != 0 && c.mode != 2)
            continue;
        std::string dotted = c.aligned;
        // Turns the expected text into its dotted form, "   ab" into "...ab". This works only
        // while the inputs of these modes contain no spaces of their own.
        std::replace(dotted.begin(), dotted.end(), ' ', '.');
        s = c.input;
        PadTo(s, '.', c.width, c.mode == 0);
        EXPECT_EQ(s, dotted);
        // Starts with old content to show that AssignPadded replaces the target and does not
        // append to it.
        std::string dest = "old";
        AssignPadded(c.input, '.', c.width, c.mode == 0, dest);
        EXPECT_EQ(dest, dotted);
    }
}

// Cells are trimmed and then padded to widths 4, 18, 5, 11, 11, 5 and 10, the name centred and the
// others right-aligned, while the last one is added without padding. A longer name is not cut but
// pushes the rest of the line to the right.
TEST_F(Report, RowLines) {
    struct Case {
        const char* name;
        Row cells;
        std::string line;
    } cases[] = {
        {"example",
         {"3", "Kite", "2", "50.000", "10.000", "1.5", "6.000", "-"},
         "   3|       Kite       |    2|     50.000|     10.000|  1.5|     6.000|-"},
        {"cells_trimmed",
         {" 3 ", "  Kite ", " 2", "50.000 ", "10.000", "1.5", "6.000", "  a b  "},
         "   3|       Kite       |    2|     50.000|     10.000|  1.5|     6.000|a b"},
        {"odd_free_width",
         {"1", "Ark", "0", "0", "0", "0", "0", "-"},
         "   1|       Ark        |    0|          0|          0|    0|         0|-"},
        {"long_name_shifts_the_rest",
         {"12", "TheVeryLongShipName", "1", "1", "1", "1", "1", "x"},
         "  12|TheVeryLongShipName|    1|          1|          1|    1|         1|x"},
        {"empty_text_leaves_no_trailing_space",
         {"1", "a", "1", "1", "1", "1", "1", ""},
         "   1|        a         |    1|          1|          1|    1|         1|"},
        {"cyrillic_counts_one_byte_a_character",
         {"2", Cp1251("Ладья"), "1", "1", "1", "1", "1", Cp1251("груз")},
         "   2|      " + Cp1251("Ладья") +
             "       |    1|          1|          1|    1|         1|" + Cp1251("груз")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is shared by the cases, so each gives all eight cells and nothing remains from
        // the one before.
        SetRows({c.cells});
        EXPECT_EQ(ReportRowLine(grid, 1), c.line);
    }
}

TEST_F(Report, OneRowTableAfterCalculation) {
    SetRows({{"1", "Kite", "2", "50", "10", "1.5", "", ""}});
    std::string speed;
    CalculateFleet(grid, speed);
    // Starts away from the last row, so that the 2 found afterwards must come from the report. The
    // calculation has added a row below the single data row.
    grid.SetRow(1);
    const fs::path path = dir / "fleet.txt";
    // Old content that the report must replace completely, as any leftover x would break the
    // comparison. The unnamed stream closes at the end of the statement, before the report opens
    // the path.
    std::ofstream(path) << std::string(5000, 'x');

    WriteReport(path.string(), grid, kDate);

    EXPECT_EQ(ReadAll(path), Fixture("report_one_row.txt"));
    EXPECT_EQ(grid.Row(), 2) << "the current row ends on the last row reported";
}

TEST_F(Report, BlankCellsAreFilledFirst) {
    SetRows({{"1", "", "", "", "", "", "", ""}});
    WriteReport((dir / "blank.txt").string(), grid, kDate);
    // The fill changes the grid itself, not just the text written, so the cells still hold the
    // replacements afterwards.
    EXPECT_EQ(grid.Cell(kColNameShip, 1), "-");
    EXPECT_EQ(grid.Cell(kColSpeed, 1), "0");
    EXPECT_NE(ReadAll(dir / "blank.txt").find("   1|        -         |    0|"), std::string::npos);
}

TEST_F(Report, HeaderRowAloneWritesNoRowLines) {
    grid.SetRowCount(1);
    const fs::path path = dir / "empty.txt";
    WriteReport(path.string(), grid, kDate);
    EXPECT_EQ(ReadAll(path), Fixture("report_header_only.txt"));
}

TEST_F(Report, DateLineTakesTheTimeOfNow) {
    const fs::path path = dir / "now.txt";
    WriteReport(path.string(), grid);
    const std::string text = ReadAll(path);
    const std::string prefix = "Vorlanthex.   Date = ";
    // Stops the test on a mismatch, because substr below throws if the text is shorter than the
    // prefix.
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
    EXPECT_NE(text.substr(prefix.size(), 1), "\r") << "a date follows";
}

// A failed header line ends everything, while a failure among the rows skips only the remaining
// rows and the footer still follows. With {8}, row 1 fails, the dashes and row 2 are dropped, and
// the five footer lines become attempts 9 to 13. The error is thrown on after that, and with {10,
// 11} it is the one from the row, not the later one from the footer.
TEST_F(Report, FailuresEndTheirPartOfTheReport) {
    // Header plus two rows. Lines are numbered by write attempt: a clean run writes the header
    // as 0-7, row 1 as 8, the dashes as 9, row 2 as 10 and the footer as 11-15.
    SetRows({{"1", "a", "1", "1", "1", "1", "1", "-"}, {"2", "b", "1", "1", "1", "1", "1", "-"}});
    struct Case {
        const char* name;
        std::set<int> failAt;
        std::vector<int> written;
        std::string message;
    } cases[] = {
        {"none", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, ""},
        {"header_line_ends_the_report", {2}, {0, 1}, "fail 2"},
        {"row_line_ends_the_rows", {8}, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}, "fail 8"},
        {"dashed_line_ends_the_rows",
         {9},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14},
         "fail 9"},
        {"footer_line_skips_the_rest", {12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "fail 12"},
        {"first_failure_wins", {10, 11}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "fail 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink(c.failAt);
        std::string message;
        try {
            WriteReportTo(sink, grid, kDate);
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(sink.written, c.written);
    }
}

TEST_F(Report, FileFailuresCarryTheIoMessage) {
    std::ofstream(dir / "plain") << "x";
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        // The last name has 300 characters, over the 255 bytes that common file systems allow for
        // one name.
        fs::path path;
        std::string message;
    } cases[] = {
        {"folder_in_the_way", dir / "folder", "File access denied"},
        {"path_through_a_file", dir / "plain" / "r.txt", "Path not found"},
        {"missing_folder", dir / "none" / "r.txt", "Path not found"},
        {"name_too_long", dir / std::string(300, 'x'), "Invalid filename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MSG(WriteReport(c.path.string(), grid, kDate), Error, c.message);
    }
    // What stood in the way must come out of the failed attempts unchanged.
    EXPECT_EQ(ReadAll(dir / "plain"), "x");
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// On Linux /dev/full opens normally and then refuses each write as if no space were left, so the
// error comes from writing and not from opening.
TEST_F(Report, FullDiskIsReported) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    SetRows({{"1", "a"}, {"2", "b"}});
    // Reporting rows moves the current row, so finding it still on 1 shows that the failure was
    // noticed during the header.
    grid.SetRow(1);
    EXPECT_THROW_MSG(WriteReport("/dev/full", grid, kDate), Error, "Disk full");
    EXPECT_EQ(grid.Row(), 1) << "the rows are never reached";
}
