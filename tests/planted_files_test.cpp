// Files planted where a save might write: a pipe, a hard or symbolic link to another file, a
// folder or another user's file at the names of staged files, set-aside files and journals, or
// at the saved files themselves. No save waits on them, none writes into them, and none is kept
// from saving for good. Saved files that are links stay links. Each save runs in a child process
// that an alarm ends, so a save that would hang fails the test instead.
#include "common/error.h"
#include "state/fault_hook.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::Snapshot;
using kel::test::TempDir;
using kel::test::WriteBytes;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using kel::test::kNobody;

void BuildTable(int rows, const std::string& name, kvStringGrid& grid) {
    SetupFleetTable(grid);
    grid.SetRowCount(rows);
    for (int r = 1; r < rows; ++r)
        grid.SetCell(kColNameShip, r, name + std::to_string(r));
    FillBlankCells(grid);
}

// The message of a save of `rows` rows in a child process ("" when it went through), or
// "hung" when it did not end within seconds.
std::string SaveInChild(const std::string& dir, int rows) {
    return kel::test::AnswerOfChild(
               [&] {
                   try {
                       kvStringGrid grid;
                       BuildTable(rows, "new", grid);
                       SaveAtClose(dir, grid, "2.000");
                       return std::string();
                   } catch (const std::exception& e) {
                       return std::string(e.what());
                   }
               },
               10)
        .value_or("hung");
}

// The restored table; `notice` gets what the restore had to say.
kvStringGrid& Restore(const std::string& dir, kvStringGrid& grid, std::string* notice = nullptr) {
    std::string speed;
    SetupFleetTable(grid);
    try {
        RestoreAtStart(dir, grid, speed);
    } catch (const Error& e) {
        if (!notice)
            throw;
        *notice = e.what();
    }
    return grid;
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};

// Every name in the folder with the bytes of a regular file, or what else stands there; a pipe
// is never opened.
std::map<std::string, std::string> Listing(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::file_status st = entry.symlink_status();
        files[entry.path().filename().string()] =
            fs::is_regular_file(st) ? ReadBytes(entry.path().string())
                                    : "<type " + std::to_string(int(st.type())) + ">";
    }
    return files;
}

FileState StateOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {ReadBytes(path), st.st_mode};
}

} // namespace

TEST(PlantedFiles, NeitherHangNorReceiveBytesNorBlockTheSave) {
    using Plant = std::function<bool(const std::string& at, const std::string& victim)>;
    const Plant fifo = [](const std::string& at, const std::string&) {
        return ::mkfifo(at.c_str(), 0666) == 0;
    };
    const Plant hardLink = [](const std::string& at, const std::string& victim) {
        return ::link(victim.c_str(), at.c_str()) == 0;
    };
    const Plant symlink = [](const std::string& at, const std::string& victim) {
        return ::symlink(victim.c_str(), at.c_str()) == 0;
    };
    const Plant folder = [](const std::string& at, const std::string&) {
        return fs::create_directory(at);
    };
    // As root the file really belongs to another user; otherwise that case is left out.
    const Plant othersFile = [](const std::string& at, const std::string&) {
        // At a journal's name: a journal that would rename a file of its own over /etc/x.
        WriteBytes(at, "kelmarund-commit 1\n1\n/etc/x\0/etc/.x.AAAAAA.tmp\0end\n"s);
        return ::geteuid() == 0 && ::chmod(at.c_str(), 0666) == 0 &&
               ::chown(at.c_str(), kNobody, kNobody) == 0;
    };
    const std::pair<const char*, Plant> kinds[] = {{"fifo", fifo},
                                                   {"hard_link", hardLink},
                                                   {"symlink", symlink},
                                                   {"folder", folder},
                                                   {"other_users_file", othersFile}};
    // Where earlier versions staged, names of the forms a save uses now, and the saved files.
    const struct {
        const char* name;
        bool blocks; // a pipe or a folder there cannot be replaced: the save names it
    } names[] = {
        {".~0.col.tmp", false},
        {".wKelmarund.ini.tmp", false},
        {".~0.col.AAAAAA.tmp", false},
        {".~7.col.AAAAAA.bak", false},
        {".kelmarund-commit.AAAAAA", false},
        {"~3.col", true},
    };
    for (const auto& [kind, plant] : kinds) {
        for (const auto& name : names) {
            SCOPED_TRACE(std::string(kind) + " at " + name.name);
            const std::string k = kind;
            // A saved file that is a link is the user's own choice: the next test.
            if (name.blocks && k == "symlink")
                continue;
            TempDir dir;
            TempDir outside;
            ASSERT_EQ(SaveInChild(dir.Path(), 3), "");
            const std::string victim = outside / "victim";
            WriteBytes(victim, "not a table\r\n");
            ::chmod(victim.c_str(), 0604);
            const std::string at = dir / name.name;
            fs::remove(at);
            if (!plant(at, victim))
                continue;
            const FileState victimBefore = StateOf(victim);
            const auto before = Listing(dir.Path());
            // Root may replace another user's file (and keeps its owner); a hard link is only
            // a name, replaced like any other.
            const bool blocks = name.blocks && (k == "fifo" || k == "folder");
            const std::string expected = blocks ? "Cannot create file " + at : "";
            EXPECT_EQ(SaveInChild(dir.Path(), 5), expected);
            EXPECT_EQ(StateOf(victim), victimBefore) << "bytes or mode went into another file";
            struct stat st {};
            EXPECT_EQ(::lstat(at.c_str(), &st) == 0, k != "hard_link" || name.blocks)
                << "only a leftover of this user's own is removed";
            kvStringGrid grid;
            if (blocks) {
                EXPECT_EQ(Listing(dir.Path()), before) << "nothing changed";
                continue;
            }
            std::string notice;
            EXPECT_EQ(Restore(dir.Path(), grid, &notice).RowCount(), 5);
            EXPECT_EQ(grid.Cell(kColNameShip, 4), "new4");
            // Another user's journal is never played; the restore says so.
            const bool othersJournal = k == "other_users_file" && at.find("-commit.") != at.npos;
            EXPECT_EQ(notice.find(at) != std::string::npos, othersJournal) << notice;
        }
    }
}

TEST(PlantedFiles, LinkedFilesStayLinksAndTheirTargetsTakeTheTable) {
    TempDir dir;
    TempDir elsewhere;
    fs::create_directory(elsewhere / "synced");
    WriteBytes(elsewhere / "synced/names.col", "old\r\n");
    WriteBytes(elsewhere / "settings.ini", "; my notes\r\n[RESULT]\r\nRowCount=1\r\n");
    ASSERT_EQ(::chmod((elsewhere / "synced/names.col").c_str(), 0640), 0);
    // One link relative, through a second link; one absolute.
    fs::create_directory_symlink(elsewhere / "synced", dir / "synced");
    fs::create_symlink("synced/names.col", dir / "~1.col");
    fs::create_symlink(elsewhere / "settings.ini", dir / "wKelmarund.ini");

    ASSERT_EQ(SaveInChild(dir.Path(), 4), "");
    for (const char* link : {"~1.col", "wKelmarund.ini"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(fs::is_symlink(dir / link)) << "the link stays";
    }
    EXPECT_EQ(ReadBytes(elsewhere / "synced/names.col"), "NameShip\r\nnew1\r\nnew2\r\nnew3\r\n");
    EXPECT_EQ(fs::status(elsewhere / "synced/names.col").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string settings = ReadBytes(elsewhere / "settings.ini");
    EXPECT_TRUE(settings.starts_with("; my notes\r\n[RESULT]\r\nRowCount=4\r\n")) << settings;
    EXPECT_EQ(Snapshot(elsewhere.Path()).size(), 2u) << "nothing left beside the targets";
    kvStringGrid grid;
    EXPECT_EQ(Restore(dir.Path(), grid).Column(kColNameShip),
              (std::vector<std::string>{"NameShip", "new1", "new2", "new3"}));
}

TEST(PlantedFiles, OwnerAndModeOfAReplacedFileCarryOver) {
    TempDir dir;
    ASSERT_EQ(SaveInChild(dir.Path(), 3), "");
    const std::string col = dir / "~2.col";
    ASSERT_EQ(::chmod(col.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(col.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(SaveInChild(dir.Path(), 5), "");
    struct stat st {};
    ASSERT_EQ(::stat(col.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }
}

TEST(PlantedFiles, ALinkToNothingGetsItsFileAndALoopOfLinksIsNamed) {
    TempDir dir;
    TempDir elsewhere;
    fs::create_symlink(elsewhere / "new.col", dir / "~2.col");
    ASSERT_EQ(SaveInChild(dir.Path(), 3), "");
    EXPECT_TRUE(fs::is_symlink(dir / "~2.col"));
    EXPECT_EQ(ReadBytes(elsewhere / "new.col"), "Count\r\n0\r\n0\r\n");

    fs::remove(dir / "~5.col");
    fs::create_symlink("~5.loop", dir / "~5.col");
    fs::create_symlink("~5.col", dir / "~5.loop");
    const auto before = Listing(dir.Path());
    EXPECT_EQ(SaveInChild(dir.Path(), 4), "Cannot create file " + dir / "~5.col");
    EXPECT_EQ(Listing(dir.Path()), before);
}

// A save cut short left its journal, and a folder now stands where one of its files was: the
// folder is left as it is, the save fails naming it, and the other files keep the last table.
TEST(PlantedFiles, AnInterruptedSaveThatCannotBeFinishedNamesWhatIsInTheWay) {
    TempDir dir;
    ASSERT_EQ(SaveInChild(dir.Path(), 3), "");
    const pid_t child = ::fork();
    if (child == 0) {
        int renames = 0;
        SetFaultHook([&](FileStep step, const std::string&) {
            if (step == FileStep::Rename && ++renames == 4)
                ::_exit(0);
            return 0;
        });
        SaveInChild(dir.Path(), 4);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string target = dir / "~3.col";
    fs::remove(target);
    fs::create_directory(target);
    WriteBytes(dir / "~3.col/kept", "x");
    EXPECT_EQ(SaveInChild(dir.Path(), 5), "Cannot create file " + target);
    EXPECT_EQ(ReadBytes(dir / "~3.col/kept"), "x");
    kvStringGrid grid;
    EXPECT_EQ(Restore(dir.Path(), grid).RowCount(), 3);
    EXPECT_EQ(grid.Column(kColNameShip), (std::vector<std::string>{"NameShip", "new1", "new2"}));
}
