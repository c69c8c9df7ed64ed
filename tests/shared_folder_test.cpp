// A folder that other users may write into: links, journals, locks and leftovers that another
// user (really `nobody`, when the tests run as root) plants or leaves there. No save writes a
// byte outside the nine files and the link targets this user made, no table is lost, and what
// a save refuses it names. Processes of the other user are forked children that drop to it.
#include "common/error.h"
#include "state/fault_hook.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/child_process.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

using namespace kel;
using namespace kel::test;
namespace fs = std::filesystem;

namespace {

bool IsRoot() {
    return ::geteuid() == 0;
}

void BuildTable(long id, kvStringGrid& grid) {
    SetupFleetTable(grid);
    grid.SetRowCount(2 + int(id % 5));
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < kFleetColumns; ++c)
            grid.SetCell(c, r, "t" + std::to_string(id) + "." + std::to_string(r));
}

std::string Save(const std::string& dir, long id) {
    try {
        kvStringGrid grid;
        BuildTable(id, grid);
        SaveAfterCalculation(dir, grid, std::to_string(id));
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// What a start restores: the number of the table (-1 for none), whether every column is that
// table's, and the message shown.
struct Restored {
    long id = -1;
    bool whole = true;
    std::string notice;
};

Restored Restore(const std::string& dir) {
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    Restored r;
    try {
        RestoreAtStart(dir, grid, speed);
    } catch (const std::exception& e) {
        r.notice = e.what();
    }
    r.id = speed == "0.00" ? -1 : std::stol(speed);
    if (r.id >= 0) {
        kvStringGrid expected;
        BuildTable(r.id, expected);
        for (int c = 0; c < kFleetColumns; ++c)
            r.whole = r.whole && grid.Column(c) == expected.Column(c);
    }
    return r;
}

// Runs fn in a child process, as `nobody` when asked; its answer, or "child failed".
std::string InChild(bool asNobody, const std::function<std::string()>& fn) {
    return kel::test::AnswerOfChild(fn, 20, asNobody).value_or("child failed");
}

// A save of table `id` that a crash ends at its `renameAt`-th rename, in a child process.
void KilledSave(const std::string& dir, long id, int renameAt, bool asNobody = false) {
    InChild(asNobody, [&] {
        int renames = 0;
        SetFaultHook([&](FileStep step, const std::string&) {
            if (step == FileStep::Rename && ++renames == renameAt)
                ::_exit(0);
            return 0;
        });
        Save(dir, id);
        return std::string();
    });
}

std::string JournalIn(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".kelmarund-commit."))
            return entry.path().string();
    return "";
}

// A folder others may write into: the test's own (0700) folder opened to everybody.
class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!IsRoot())
            GTEST_SKIP() << "another user's files and processes need root";
        fs::create_directory(outer / "shared");
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(outer.Path().c_str(), 0755), 0);
    }
    void TearDown() override { SetFaultHook(nullptr); }

    TempDir outer;
    const std::string dir = outer / "shared/";
};

} // namespace

TEST_F(SharedFolder, LinksOfOtherUsersAreRefusedAndReadAsMissing) {
    const struct {
        const char* what;
        const char* name;  // the saved file the link stands at
        mode_t folderMode; // of the saving folder
        bool firstSave;    // planted before anything was saved there
        std::function<void(const std::string& at, const std::string& victim)> plant;
    } cases[] = {
        {"another user's link in a folder everybody writes", "~0.col", 0777, false,
         [](const std::string& at, const std::string& victim) {
             fs::create_symlink(victim, at);
             ASSERT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
         }},
        {"another user's link in a sticky folder before the first save", "~0.col", 01777, true,
         [](const std::string& at, const std::string& victim) {
             fs::create_symlink(victim, at);
             ASSERT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
         }},
        {"another user's link at the settings file", "wKelmarund.ini", 0777, false,
         [](const std::string& at, const std::string& victim) {
             fs::create_symlink(victim, at);
             ASSERT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
         }},
        {"this user's link in a folder everybody writes", "~3.col", 0777, false,
         [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); }},
        {"this user's link through another user's link on the way", "~5.col", 0700, false,
         [](const std::string& at, const std::string& victim) {
             const std::string open = fs::path(victim).parent_path().string() + "/open";
             fs::create_directory(open);
             ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
             fs::create_symlink(fs::path(victim).parent_path(), open + "/way");
             ASSERT_EQ(::lchown((open + "/way").c_str(), kNobody, kNobody), 0);
             fs::create_symlink(open + "/way/victim", at);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        TempDir elsewhere;
        const std::string victim = elsewhere / "victim";
        WriteBytes(victim, "root:x:0:0:root:/root:/bin/bash\n");
        ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
        if (!c.firstSave) {
            ASSERT_EQ(Save(folder.Path(), 1), "");
        }
        ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);
        const std::string at = folder / c.name;
        fs::remove(at);
        c.plant(at, victim);
        const auto before = Snapshot(folder.Path());
        const auto victimBefore = Snapshot(elsewhere.Path());

        const std::string expected =
            std::string(c.name).ends_with(".ini") ? "Unable to write to " : "Cannot create file ";
        EXPECT_EQ(Save(folder.Path(), 2), expected + at);
        EXPECT_EQ(Snapshot(folder.Path()), before) << "nothing written beside the link";
        EXPECT_EQ(Snapshot(elsewhere.Path()), victimBefore) << "nothing written through it";
        EXPECT_EQ(ReadBytes(victim), "root:x:0:0:root:/root:/bin/bash\n");

        kvStringGrid grid;
        std::string speed;
        SetupFleetTable(grid);
        EXPECT_NO_THROW(RestoreAtStart(folder.Path(), grid, speed)) << "read as a missing file";
        if (!c.firstSave) {
            EXPECT_EQ(grid.Cell(kColNameShip, 1), "t1.1") << "the table saved before stays";
        }
    }
}

// A save of one user cut short, then the other user restores and saves, then the first starts
// again: the old journal finishes nothing over the later save.
TEST_F(SharedFolder, AnotherUsersInterruptedSaveNeverUndoesALaterOne) {
    ASSERT_EQ(InChild(true, [&] { return Save(dir, 1); }), "");
    KilledSave(dir, 2, 5, true);
    const std::string journal = JournalIn(dir);
    ASSERT_NE(journal, "");

    const Restored seen = Restore(dir);
    EXPECT_TRUE(seen.whole) << "the table of one save, not a mix";
    EXPECT_EQ(seen.id, 1);
    EXPECT_NE(seen.notice.find(journal), std::string::npos) << seen.notice;
    ASSERT_EQ(Save(dir, 3), "") << "another user's journal does not stop this user's save";

    for (const bool asNobody : {true, false}) {
        SCOPED_TRACE(asNobody ? "the first user again" : "this user again");
        const std::string answer = InChild(asNobody, [&] {
            const Restored r = Restore(dir);
            return std::to_string(r.id) + (r.whole ? " whole" : " mixed");
        });
        EXPECT_EQ(answer, "3 whole");
    }
    EXPECT_FALSE(fs::exists(journal)) << "its owner rolled it back at the next start";
}

// Journals that a save of this user left and that no longer fit the folder: their files
// deleted by hand, the folder moved, or renames the folder refuses.
TEST_F(SharedFolder, InterruptedSavesFinishOrRollBackAsTheFolderAllows) {
    // The staged files deleted after the crash: the old table, whole.
    ASSERT_EQ(Save(dir, 1), "");
    KilledSave(dir, 2, 6);
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmp")
            fs::remove(entry.path());
    Restored r = Restore(dir);
    EXPECT_EQ(r.id, 1);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(r.notice, "");

    // The folder moved after the crash: the save still finishes there.
    KilledSave(dir, 3, 7);
    const std::string moved = outer / "moved/";
    fs::rename(outer / "shared", outer / "moved");
    r = Restore(moved);
    EXPECT_EQ(r.id, 3);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(r.notice, "");

    // Renames that fail: the save names the file in the way, the restore shows one table and
    // says so, and once the folder allows it the save finishes.
    KilledSave(moved, 4, 9);
    const std::string journal = JournalIn(moved);
    SetFaultHook([](FileStep step, const std::string& path) {
        return step == FileStep::Rename && path.ends_with("~6.col") ? EIO : 0;
    });
    EXPECT_EQ(Save(moved, 5), "Cannot create file " + moved + "~6.col");
    r = Restore(moved);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(r.id, 3);
    EXPECT_NE(r.notice.find(journal), std::string::npos) << r.notice;
    SetFaultHook(nullptr);
    r = Restore(moved);
    EXPECT_EQ(r.id, 4);
    EXPECT_TRUE(r.whole);
    EXPECT_EQ(Save(moved, 5), "");
    EXPECT_EQ(Snapshot(moved).size(), 9u);
}

// Journals that name files outside the nine, or are no journal at all: never played, reported,
// removed when they are this user's, and nothing outside the nine names touched.
TEST_F(SharedFolder, JournalsThatNameOtherFilesAreNeverPlayed) {
    WriteBytes(outer / "x", "outside\n");
    WriteBytes(dir + "kelmarund", "the program\n");
    for (const std::string& bad : {std::string("../x"), outer / "x", std::string("kelmarund"),
                                   std::string("x"), std::string("~0.col/../../x")}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(Save(dir, 1), "");
        KilledSave(dir, 2, 1); // the journal written, nothing renamed yet
        const std::string journal = JournalIn(dir);
        std::string text = ReadBytes(journal);
        for (std::size_t at; (at = text.find(std::string("~0.col\0", 7))) != std::string::npos;)
            text.replace(at, 6, bad);
        WriteBytes(journal, text);
        const Restored r = Restore(dir);
        EXPECT_EQ(r.id, 1);
        EXPECT_TRUE(r.whole);
        EXPECT_NE(r.notice.find(journal), std::string::npos) << "reported";
        EXPECT_FALSE(fs::exists(journal)) << "and reported once";
        EXPECT_EQ(ReadBytes(outer / "x"), "outside\n");
        EXPECT_EQ(ReadBytes(dir + "kelmarund"), "the program\n");
        EXPECT_EQ(Save(dir, 3), "");
        EXPECT_EQ(Restore(dir).id, 3);
    }

    // A journal of a gigabyte, this user's or another's: not even read.
    for (const bool others : {false, true}) {
        const std::string huge =
            dir + (others ? ".kelmarund-commit.BBBBBB" : ".kelmarund-commit.AAAAAA");
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
        if (others) {
            ASSERT_EQ(::chown(huge.c_str(), kNobody, kNobody), 0);
        }
        const Restored r = Restore(dir);
        EXPECT_EQ(r.id, others ? 4 : 3);
        EXPECT_NE(r.notice.find(huge), std::string::npos);
        EXPECT_EQ(fs::exists(huge), others) << "another user's file is not ours to remove";
        EXPECT_EQ(Save(dir, 4), "");
    }
}

// The lock: another user holding the folder or any file he can open keeps nobody from saving;
// a restore never sees a save of another copy half done.
TEST_F(SharedFolder, LocksOfOtherUsersAndRestoresBesideASave) {
    ASSERT_EQ(Save(dir, 1), "");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            // Every file he can open, and the folder itself.
            for (const auto& entry : fs::directory_iterator(dir)) {
                const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0)
                    (void)::flock(fd, LOCK_EX | LOCK_NB);
            }
            const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            (void)::flock(folder, LOCK_EX | LOCK_NB);
        }
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Save(dir, 2), "");
    EXPECT_EQ(Restore(dir).id, 2);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // Another copy of this user saves again and again while restores go on.
    const pid_t saver = ::fork();
    if (saver == 0) {
        for (long id = 3;; ++id) {
            Save(dir, id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    int restores = 0;
    int mixed = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < until; ++restores)
        mixed += !Restore(dir).whole;
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    EXPECT_GT(restores, 10);
    EXPECT_EQ(mixed, 0) << "of " << restores << " restores";
}

// Two users save into one folder in turn, each save killed at a random moment; after every kill
// the other user restores the table of one save, never one older than he saw before.
TEST_F(SharedFolder, KillsWhileTwoUsersShareTheFolder) {
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> moment(0, 30000);
    long seen = -1;
    long next = 1;
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool nobodySaves = round % 2 == 0;
        const pid_t child = ::fork();
        if (child == 0) {
            if (nobodySaves &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                 ::setresuid(kNobody, kNobody, kNobody) != 0))
                ::_exit(1);
            for (long id = next;; ++id)
                Save(dir, id);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string answer = InChild(!nobodySaves, [&] {
            const Restored r = Restore(dir);
            return std::to_string(r.id) + (r.whole ? " whole" : " mixed");
        });
        const long id = std::stol(answer);
        EXPECT_TRUE(answer.ends_with(" whole")) << answer;
        EXPECT_GE(id, seen) << "a save seen before was lost";
        seen = id;
        next = std::max(next, id + 1) + 1000;
    }
}
