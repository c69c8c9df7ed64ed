/*
 * Saves a fleet table to a temporary folder and restores it, checking both the cells and the exact
 * bytes on disk. A save writes one file per column, ~0.col to ~7.col, plus wKelmarund.ini with the
 * row count and speed; a restore takes the row count and speed first and then the columns in
 * order. The fixture keeps the source table in grid and the reloaded one in restored. Failures
 * come from a hook passed to SetFaultHook, which sees a step and a path and returns an errno value
 * or 0. The failure tests compare folder snapshots taken before and after, so a half-finished save
 * shows up as a difference.
 */
#include "common/date_time.h"
#include "common/error.h"
#include "common/program_info.h"
#include "state/fault_hook.h"
#include "state/file_commit.h"
#include "state/recent_fleets.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::Snapshot;
using kel::test::TempDir;
using kel::test::WriteBytes;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kKite = "\xCA\xE0\xE9\xF2"; // "Кайт" in Windows-1251

class SavedState : public ::testing::Test {
  protected:
    void SetUp() override { SetupFleetTable(grid); }
    // Hooks in these tests capture locals by reference, and some tests end with their hook still
    // set, so it has to be dropped here before another test saves or restores.
    void TearDown() override { SetFaultHook(nullptr); }

    // Header, three data rows and the totals row, as a calculation leaves them.
    void FillTable() {
        // Filling turns the blanks of row 2 into defaults: its empty MassDrive becomes "0" and its
        // empty Text becomes "-".
        FillRows();
        FillBlankCells(grid);
    }
    // The same with blank cells in row 2.
    void FillRows() {
        // The count includes the header, so the four rows below land in grid rows 1 to 4.
        grid.SetRowCount(5);
        const Lines rows[] = {
            {"1", kKite, "2", "50.000", "10.000", "1.5", "6.000", "-"},
            {"2", "Ark", "1", "80", "", "", "", ""},
            {"3", " Tug ", "3", "20", "20", "2", "12.000", "note"},
            {"RES", "-", "6", "0", "0", "0", "7.071", "-"},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                grid.SetCell(c, r + 1, rows[r][std::size_t(c)]);
        grid.SetCell(kColNameShip, 0, "\xC8\xEC\xFF"); // a header the user renamed
    }

    // A table as a fresh start builds it, restored from the folder.
    kvStringGrid& Restored() {
        // Runs before every restore because the same grid is reused within a test. The returned
        // reference is to that member, so a later call overwrites what an earlier caller still
        // holds.
        SetupFleetTable(restored);
        // If this throws, restored and restoredSpeed keep what was loaded up to then, which
        // RestoreStopsAtAFileThatCannotBeOpened relies on.
        RestoreAtStart(dir.Path(), restored, restoredSpeed);
        return restored;
    }

    // Must stay declared before ini, whose initialiser uses it.
    TempDir dir;
    const std::string ini = dir / "wKelmarund.ini";
    kvStringGrid grid;
    kvStringGrid restored;
    // Differs from the "0.00" that an empty folder yields, so a restore that leaves the speed
    // alone is noticed.
    std::string restoredSpeed = "unset";
};

void ExpectSameCells(const kvStringGrid& a, const kvStringGrid& b) {
    // A mismatch here leaves only this helper; the calling test carries on.
    ASSERT_EQ(a.RowCount(), b.RowCount());
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(a.Column(c), b.Column(c));
    }
}

} // namespace

TEST_F(SavedState, FirstRunInAnEmptyFolder) {
    kvStringGrid& t = Restored();
    // With no settings file the table keeps its header and one data row, numbered "1".
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Column(kColN), (Lines{"N", "1"}));
    EXPECT_EQ(t.Column(kColText), (Lines{"Text", ""}));
    EXPECT_EQ(restoredSpeed, "0.00");
}

TEST_F(SavedState, SaveAfterCalculationRoundTrip) {
    FillTable();
    // The spaces around the speed are dropped on saving: the settings file and the restored value
    // both hold "7.071". Cells are not trimmed, as " Tug " shows in ~1.col.
    SaveAfterCalculation(dir.Path(), grid, " 7.071 ");
    ExpectSameCells(Restored(), grid);
    EXPECT_EQ(restoredSpeed, "7.071");
    EXPECT_EQ(ReadBytes(ini), "[RESULT]\r\nRowCount=5\r\nSpeedFleet=7.071\r\n");
    EXPECT_EQ(ReadBytes(dir / "~1.col"), "\xC8\xEC\xFF\r\n" + kKite + "\r\nArk\r\n Tug \r\n-\r\n");
    EXPECT_EQ(ReadBytes(dir / "~4.col"), "MassDrive\r\n10.000\r\n0\r\n20\r\n0\r\n");
    // Eight column files and the settings file.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 9u) << "nine files, no temporary one";
}

// The user's data folder does not exist before the first save: each save makes it.
TEST_F(SavedState, SavesCreateAMissingFolder) {
    FillTable();
    // Two levels are missing here, data and Kelmarund, so the save has to create parents as well.
    // The trailing slash matters because file names are appended directly below.
    const std::string first = dir / "data/Kelmarund/";
    SaveAfterCalculation(first, grid, "7.071");
    EXPECT_EQ(Snapshot(first).size(), 9u);
    const std::string second = dir / "other/";
    SaveAtClose(second, grid, "7.071");
    EXPECT_EQ(ReadBytes(second + "~4.col"), ReadBytes(first + "~4.col"));
}

TEST_F(SavedState, SaveAtCloseFillsBlanksAndWritesTheCommonEntries) {
    FillRows();
    // The close date is taken somewhere inside the save, and the clock text may change meanwhile,
    // so the settings file may match the text from before or from after.
    const std::string before = NowDateTimeText();
    SaveAtClose(dir.Path(), grid, "7.071");
    const std::string after = NowDateTimeText();
    // The save fills the caller's own table, not just the written files: this cell was blank after
    // FillRows.
    EXPECT_EQ(grid.Cell(kColMassDrive, 2), "0");
    EXPECT_EQ(ReadBytes(dir / "~4.col"), "MassDrive\r\n10.000\r\n0\r\n20\r\n0\r\n");
    EXPECT_EQ(ReadBytes(dir / "~7.col"), "Text\r\n-\r\n-\r\nnote\r\n-\r\n");
    const auto expected = [](const std::string& date) {
        return "[RESULT]\r\nRowCount=5\r\nSpeedFleet=7.071\r\n[COMMON]\r\nVorlanthex=for "
               "Telkiva\r\nDateClose=" +
               date + "\r\n(c)=" + kCreditText + "\r\nhttp=" + kHomePage + "\r\n";
    };
    const std::string written = ReadBytes(ini);
    EXPECT_TRUE(written == expected(before) || written == expected(after)) << written;
    ExpectSameCells(Restored(), grid);

    SaveAtClose(dir.Path(), grid, "8.000");
    const std::string again = ReadBytes(ini);
    // Everything before [COMMON] is compared, so a duplicated RowCount or SpeedFleet line in that
    // part would fail as well as a stale speed.
    EXPECT_EQ(again.substr(0, again.find("[COMMON]")),
              "[RESULT]\r\nRowCount=5\r\nSpeedFleet=8.000\r\n")
        << "a second close edits the same entries";
}

// A stored count is read as a number, with hex accepted, and held within 1 to 100000. "0x10" gives
// 16, "-3" is raised to 1 and 2147483647 is cut to 100000, while text that is no number leaves the
// default of 2.
TEST_F(SavedState, StoredRowCount) {
    struct Case {
        const char* name;
        std::string stored;
        int rows;
    } cases[] = {
        {"hex", "0x10", 16},
        {"letters", "abc", 2},
        {"zero", "0", 1},
        {"negative", "-3", 1},
        {"int_max", "2147483647", 100000},
        {"cap", "100000", 100000},
    };
    // Three lines, so the cases cover tables both shorter and longer than the file.
    WriteBytes(dir / "~0.col", "N\r\n1\r\n2\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(ini, "[RESULT]\r\nRowCount=" + c.stored + "\r\n");
        kvStringGrid t;
        std::string speed;
        SetupFleetTable(t);
        RestoreAtStart(dir.Path(), t, speed);
        EXPECT_EQ(t.RowCount(), c.rows);
        EXPECT_EQ(t.Cell(kColN, 0), "N");
        EXPECT_EQ(t.Cell(kColN, 2), c.rows >= 3 ? "2" : "");
        EXPECT_EQ(t.Cell(kColNameShip, 0), "NameShip")
            << "a column without a file keeps its header";
    }
}

TEST_F(SavedState, RestoreStopsAtAFileThatCannotBeOpened) {
    FillTable();
    SaveAfterCalculation(dir.Path(), grid, "7.071");
    const std::string third = dir / "~3.col";
    SetFaultHook([&](FileStep step, const std::string& path) {
        return step == FileStep::Open && path == third ? EACCES : 0;
    });
    EXPECT_THROW_MSG(Restored(), Error, "Cannot open file " + third);
    // The settings are read before the columns, so the row count and speed are already in place
    // when ~3.col fails.
    EXPECT_EQ(restored.RowCount(), 5);
    EXPECT_EQ(restoredSpeed, "7.071");
    EXPECT_EQ(restored.Column(kColCount), grid.Column(kColCount)) << "restored before the failure";
    // The failing column keeps its default header and blank cells.
    EXPECT_EQ(restored.Column(kColMassShip), (Lines{"MassShip", "", "", "", ""}));
    EXPECT_EQ(restored.Column(kColMassDrive), (Lines{"MassDrive", "", "", "", ""}))
        << "not reached";
}

TEST_F(SavedState, AFolderInPlaceOfAColumnFileIsSkippedAtStart) {
    FillTable();
    SaveAfterCalculation(dir.Path(), grid, "7.071");
    std::filesystem::remove(dir / "~3.col");
    std::filesystem::create_directory(dir / "~3.col");
    // Unlike a file that refuses to open, a folder raises no error: the column stays at its
    // defaults and the restore goes on to the later ones, as ~7.col shows.
    EXPECT_EQ(Restored().Column(kColMassShip), (Lines{"MassShip", "", "", "", ""}));
    EXPECT_EQ(restored.Column(kColText), grid.Column(kColText));
}

TEST_F(SavedState, FailedSaveLeavesEveryFileAsItWas) {
    using Arrange = std::function<void(const std::string& folder)>;
    // Both lambdas copy what they capture, since the hook runs after the arranging call has
    // returned. The hook is matched on the saved file's final path, even for the steps that write
    // its staged copy, and folder must end in a slash because name is appended directly.
    const auto failAt = [](FileStep failing, std::string name, int error) -> Arrange {
        return [=](const std::string& folder) {
            SetFaultHook([=](FileStep step, const std::string& path) {
                return step == failing && path == folder + name ? error : 0;
            });
        };
    };
    const auto folderInPlaceOf = [](std::string name) -> Arrange {
        return [=](const std::string& folder) {
            std::filesystem::remove(folder + name);
            std::filesystem::create_directory(folder + name);
        };
    };
    struct Case {
        const char* name;
        Arrange arrange;
        std::string baseDir; // inside the folder
        std::string message; // %s: the file in the folder named next
        // Empty where the message names no file. For the base folder "regular/" it is
        // regular/~0.col, because column 0 is the first file a save tries to create.
        std::string file;
    } cases[] = {
        {"folder_in_place_of_a_column_file", folderInPlaceOf("~3.col"), "", "Cannot create file %s",
         "~3.col"},
        {"base_dir_through_a_regular_file",
         [](const std::string& folder) { WriteBytes(folder + "regular", "a file"); }, "regular/",
         "Cannot create file %s", "regular/~0.col"},
        {"column_cannot_be_created", failAt(FileStep::Create, "~6.col", EROFS), "",
         "Cannot create file %s", "~6.col"},
        {"disk_full_writing_a_column", failAt(FileStep::Write, "~2.col", ENOSPC), "",
         "Stream write error", ""},
        {"column_sync_fails", failAt(FileStep::Sync, "~7.col", EIO), "", "Stream write error", ""},
        {"folder_in_place_of_the_settings_file", folderInPlaceOf("wKelmarund.ini"), "",
         "Unable to write to %s", "wKelmarund.ini"},
        {"disk_full_writing_the_settings_file", failAt(FileStep::Write, "wKelmarund.ini", ENOSPC),
         "", "Unable to write to %s", "wKelmarund.ini"},
        {"first_rename_fails", failAt(FileStep::Rename, "~0.col", EIO), "", "Cannot create file %s",
         "~0.col"},
    };
    FillTable();
    // Row count, a name and the speed all differ from the saved table, so a file replaced too
    // early would change the snapshot.
    kvStringGrid newer;
    SetupFleetTable(newer);
    newer.SetRowCount(3);
    newer.SetCell(kColNameShip, 1, "changed");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        SaveAtClose(folder.Path(), grid, "7.071");
        c.arrange(folder.Path());
        // Taken after arranging, because some cases alter the folder themselves by replacing a
        // file with a folder or adding one.
        const Files before = Snapshot(folder.Path());
        EXPECT_THROW_MSG(SaveAfterCalculation(folder.Path() + c.baseDir, newer, "1.000"), Error,
                         ErrorWith(c.message, folder / c.file).what());
        SetFaultHook(nullptr);
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

// Another running copy holds the folder: each save fails at once with the message of the
// first file it would write, and writes nothing.
TEST_F(SavedState, SavesWhileAnotherCopySavesFail) {
    FillTable();
    SaveAtClose(dir.Path(), grid, "7.071");
    const Files before = Snapshot(dir.Path());
    {
        // Holds the folder until the end of this block. It stages nothing, so the snapshot
        // afterwards also shows that letting go of the folder leaves no trace.
        const FileCommit other(dir.Path());
        EXPECT_THROW_MSG(SaveAfterCalculation(dir.Path(), grid, "1.000"), Error,
                         "Cannot create file " + dir / "~0.col");
        // Adding a recent fleet writes the settings file first, hence a different message from the
        // column save above.
        EXPECT_THROW_MSG(AddRecentFleet(dir.Path(), "/fleets/a.csv"), Error,
                         "Unable to write to " + dir / "wKelmarund.ini");
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(SavedState, SaveFailingAtAnyStepChangesNothing) {
    FillTable();
    SaveAtClose(dir.Path(), grid, "7.071");
    const Files before = Snapshot(dir.Path());
    grid.SetRowCount(3);
    grid.SetCell(kColNameShip, 1, "changed");
    int failures = 0;
    // Pass n makes the n-th staging step fail. Once n exceeds the number of steps the hook stays
    // quiet, the save succeeds and the loop ends, so no step count has to be known beforehand.
    for (int n = 1;; ++n) {
        int step = 0;
        // Renames put the staged files in place; the first of them is a case above.
        SetFaultHook([&](FileStep s, const std::string&) {
            const bool staging =
                s == FileStep::Create || s == FileStep::Write || s == FileStep::Sync;
            // The short circuit keeps other steps, such as renames, out of the count.
            return staging && ++step == n ? ENOSPC : 0;
        });
        try {
            SaveAtClose(dir.Path(), grid, "1.000");
            break;
        } catch (const Error&) {
            ++failures;
            // Stops at the first difference, since later passes would be compared against a folder
            // already changed.
            ASSERT_EQ(Snapshot(dir.Path()), before) << "failing step " << n;
        }
    }
    // The last hook refers to step and n, which ended with the loop, so it must be cleared before
    // the restore below can call it.
    SetFaultHook(nullptr);
    EXPECT_GE(failures, 27) << "nine files, each created, written and synced";
    ExpectSameCells(Restored(), grid);
    EXPECT_EQ(restoredSpeed, "1.000");
}

TEST_F(SavedState, TemporaryFilesLeftByACrashAreReplaced) {
    // Staged copies are named with a leading dot and a .tmp ending. One is left for a column and
    // one for the settings file, both cut off midway.
    WriteBytes(dir / ".~2.col.tmp", "half a col");
    WriteBytes(dir / ".wKelmarund.ini.tmp", "[RESU");
    FillTable();
    SaveAfterCalculation(dir.Path(), grid, "7.071");
    const Files files = Snapshot(dir.Path());
    EXPECT_EQ(files.size(), 9u);
    EXPECT_EQ(files.count(".~2.col.tmp"), 0u);
    ExpectSameCells(Restored(), grid);
}

TEST_F(SavedState, FilesWrittenByTheWindowsProgram) {
    const std::string cruiser = "\xCA\xF0\xE5\xE9\xF1\xE5\xF0";  // "Крейсер"
    const std::string tug = "\xC1\xF3\xEA\xF1\xE8\xF0";          // "Буксир"
    const std::string flagship = "\xF4\xEB\xE0\xE3\xEC\xE0\xED"; // "флагман"
    const Files windows = {
        {"wKelmarund.ini", "[RESULT]\r\nRowCount=4\r\nSpeedFleet=7.071\r\n[COMMON]\r\n"
                           "Vorlanthex=for Telkiva\r\nDateClose=03.05.2001 18:20:11\r\n"
                           "(c)=(c) Telkiva\r\nhttp=http://telkiva.example/\r\n"},
        {"~0.col", "N\r\n1\r\n2\r\nRES\r\n"},
        {"~1.col", "NameShip\r\n" + cruiser + "\r\n" + tug + "\r\n-\r\n"},
        {"~2.col", "Count\r\n2\r\n5\r\n7\r\n"},
        {"~3.col", "MassShip\r\n50.000\r\n12.5\r\n0\r\n"},
        {"~4.col", "MassDrive\r\n10.000\r\n0\r\n0\r\n"},
        {"~5.col", "TechDrive\r\n1.5\r\n0\r\n0\r\n"},
        {"~6.col", "Speed\r\n6.000\r\n0.000\r\n7.071\r\n"},
        {"~7.col", "Text\r\n" + flagship + "\r\n-\r\n-\r\n"},
    };
    for (const auto& [name, bytes] : windows)
        WriteBytes(dir / name, bytes);

    const kvStringGrid& t = Restored();
    EXPECT_EQ(restoredSpeed, "7.071");
    ASSERT_EQ(t.RowCount(), 4);
    const Lines rows[] = {
        {"N", "NameShip", "Count", "MassShip", "MassDrive", "TechDrive", "Speed", "Text"},
        {"1", cruiser, "2", "50.000", "10.000", "1.5", "6.000", flagship},
        {"2", tug, "5", "12.5", "0", "0", "0.000", "-"},
        {"RES", "-", "7", "0", "0", "0", "7.071", "-"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(t.Cell(c, r), rows[r][std::size_t(c)]) << "cell " << c << "," << r;

    SaveAfterCalculation(dir.Path(), t, restoredSpeed);
    // The comparison covers the [COMMON] entries too: a save after a calculation leaves the old
    // close date in place, and number texts such as "0.000" are written back as read.
    EXPECT_EQ(Snapshot(dir.Path()), windows) << "saving the same table changes no byte";
}

TEST_F(SavedState, SettingsFileWithAByteOrderMarkRestoresWhole) {
    // A text editor saved the settings file with a UTF-8 byte-order mark.
    FillTable();
    SaveAtClose(dir.Path(), grid, "7.071");
    const std::string bom = "\xEF\xBB\xBF";
    WriteBytes(ini, bom + ReadBytes(ini));
    ExpectSameCells(Restored(), grid);
    EXPECT_EQ(restoredSpeed, "7.071");
    SaveAtClose(dir.Path(), restored, restoredSpeed);
    const std::string saved = ReadBytes(ini);
    EXPECT_TRUE(saved.starts_with(bom + "[RESULT]\r\nRowCount=5\r\n")) << saved;
    // The mark takes bytes 0 to 2 and the first header starts at byte 3, so a search from 4 can
    // only find another one.
    EXPECT_EQ(saved.find("[RESULT]", 4), std::string::npos) << "no second section";
    ExpectSameCells(Restored(), grid);

    // The Windows program, which cannot see the first header behind the mark, appended a
    // section of its own with a table of 6 rows: both programs read that one.
    WriteBytes(ini, ReadBytes(ini) + "[RESULT]\r\nRowCount=6\r\nSpeedFleet=1.500\r\n");
    // The later of two [RESULT] sections wins: 6 rows instead of 5, and speed 1.500 instead of
    // 7.071.
    EXPECT_EQ(Restored().RowCount(), 6);
    EXPECT_EQ(restoredSpeed, "1.500");
}
