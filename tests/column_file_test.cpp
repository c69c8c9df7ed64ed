/*
 * Feeds raw bytes to LoadColumn through a scratch file and compares the whole of column 3 with the
 * expected lines; one test goes the other way and compares the bytes WriteColumn leaves on disk.
 * The fixture gives each test its own directory and grid. The fault hook, which counts or fails
 * file steps, is set outside the fixture.
 */
#include "common/error.h"
#include "state/column_file.h"
#include "state/fault_hook.h"
#include "state/file_commit.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace kel;
using namespace std::string_literals;
using kel::test::ReadBytes;
using kel::test::TempDir;
using kel::test::WriteBytes;
using Lines = std::vector<std::string>;

namespace {

class ColumnFile : public ::testing::Test {
  protected:
    void SetUp() override { grid.SetColCount(8); }
    // The hook in ReadingStopsOnceTheColumnIsFull refers to a local of that test, so it must not
    // stay set once the test returns.
    void TearDown() override { SetFaultHook(nullptr); }

    // Column 3 of a table of `rows` rows whose cells all held "old", loaded from `bytes`.
    Lines Load(const std::string& bytes, int rows) {
        grid.SetRowCount(rows);
        // The old text exposes rows the loader leaves alone: on blank cells, one line "a" loaded
        // into 3 rows would look right even if rows 1 and 2 were never written.
        for (int r = 0; r < rows; ++r)
            grid.SetCell(3, r, "old");
        WriteBytes(path, bytes);
        LoadColumn(path, grid, 3);
        return grid.Column(3);
    }

    // Must stay above path, whose initializer uses it: members are initialized in declaration
    // order.
    TempDir dir;
    const std::string path = dir / "~3.col";
    StringGrid grid;
};

} // namespace

TEST_F(ColumnFile, Loading) {
    const std::string cp1251 = "\xCA\xF0\xE5\xE9\xF1\xE5\xF0"; // a Cyrillic ship name
    // An empty line takes no row, so a, an empty line, b and c in 4 rows give a, b, c and a blank.
    // A NUL ends the text; files holding one need the s suffix, since a plain literal would be cut
    // there.
    struct Case {
        const char* name;
        std::string file;
        int rows;
        Lines expected;
    } cases[] = {
        {"crlf", "N\r\n1\r\n2\r\n", 3, {"N", "1", "2"}},
        {"lf_only", "N\n1\n2\n", 3, {"N", "1", "2"}},
        {"cr_only", "N\r1\r2\r", 3, {"N", "1", "2"}},
        {"mixed_ends", "N\r\n1\n2\r3", 4, {"N", "1", "2", "3"}},
        {"last_line_without_end", "N\r\n1", 2, {"N", "1"}},
        {"more_lines_than_rows", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", 3, {"a", "b", "c"}},
        {"fewer_lines_than_rows", "a\r\n", 3, {"a", "", ""}},
        {"empty_line_in_the_middle", "a\r\n\r\nb\r\nc\r\n", 4, {"a", "b", "c", ""}},
        {"only_the_header", "N\r\n", 2, {"N", ""}},
        {"empty_file", "", 3, {"", "", ""}},
        {"nul_first", "\0a\r\nb\r\n"s, 3, {"", "", ""}},
        {"nul_ends_the_text", "a\r\nb\0c\r\nd\r\n"s, 4, {"a", "b", "", ""}},
        {"spaces_and_tabs_kept", " a \t\r\n", 1, {" a \t"}},
        {"bytes_as_they_stand", cp1251 + "\r\n\xFF\r\n", 2, {cp1251, "\xFF"}},
        {"one_row", "N\r\n1\r\n", 1, {"N"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.file, c.rows), c.expected);
    }
}

TEST_F(ColumnFile, LinesAcrossReadChunks) {
    const std::string longLine(200000, 'x');
    // The NUL ends the line of y, so z reaches no cell and row 3 comes out blank.
    EXPECT_EQ(Load(longLine + "\r\nb\r\n" + std::string(70000, 'y') + "\0z"s, 4),
              (Lines{longLine, "b", std::string(70000, 'y'), ""}));
}

TEST_F(ColumnFile, ReadingStopsOnceTheColumnIsFull) {
    std::string big;
    for (int i = 0; i < 1000000; ++i)
        big += "line\r\n";
    int reads = 0;
    SetFaultHook([&](FileStep step, const std::string&) {
        reads += step == FileStep::Read;
        return 0;
    });
    EXPECT_EQ(Load(big, 3), (Lines{"line", "line", "line"}));
    EXPECT_EQ(reads, 1) << "a 6 MB file, three rows: one chunk";
}

TEST_F(ColumnFile, Failures) {
    grid.SetRowCount(2);
    grid.SetCell(3, 0, "MassShip");
    WriteBytes(path, "a\r\n");
    SetFaultHook(
        [](FileStep step, const std::string&) { return step == FileStep::Open ? EACCES : 0; });
    EXPECT_THROW_MSG(LoadColumn(path, grid, 3), Error, "Cannot open file " + path);
    EXPECT_EQ(grid.Cell(3, 0), "MassShip") << "a file that cannot be opened leaves the column";

    SetFaultHook(
        [](FileStep step, const std::string&) { return step == FileStep::Read ? EIO : 0; });
    EXPECT_THROW_MSG(LoadColumn(path, grid, 3), Error, "Stream read error");
}

TEST_F(ColumnFile, WritesExactlyRowCountLines) {
    // Row 2 is never set, yet it gets a bare line end, so that the file has one line per row.
    grid.SetRowCount(4);
    grid.SetCell(3, 0, "MassShip");
    grid.SetCell(3, 1, " 50.5 ");
    grid.SetCell(3, 3, "\xC0");
    FileCommit commit(dir.Path());
    StagedFile& file = commit.Stage(path);
    WriteColumn(grid, 3, file);
    file.Finish();
    commit.Commit();
    EXPECT_EQ(ReadBytes(path), "MassShip\r\n 50.5 \r\n\r\n\xC0\r\n");
}
