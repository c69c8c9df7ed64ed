// A process that saves changing tables in a loop is killed at random moments; another is killed
// or fails at each step of one save in turn. After every kill the folder restores the table of
// exactly one save, the last that finished or the one under way, and then holds its files.
#include "common/error.h"
#include "state/fault_hook.h"
#include "state/ini_file.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string_view>
#include <thread>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::Snapshot;
using kel::test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// A few hundred kills within a few seconds; on a slow or busy machine at least kMinKills, however
// long they take, up to kHardLimit.
constexpr int kMaxKills = 300;
constexpr int kMinKills = 30;
constexpr auto kTimeBudget = std::chrono::seconds(6);
constexpr auto kHardLimit = std::chrono::seconds(60);

// Save number id has its own row count and texts, so each file tells which save wrote it.
int RowsOf(long id) {
    return 2 + int(id % 9) * 7;
}

std::string CellOf(long id, int col, int row) {
    if (row == 0)
        return "h" + std::to_string(col) + ":" + std::to_string(id);
    return std::to_string(id) + "." + std::to_string(row) + std::string(std::size_t(col * 5), 'x');
}

void BuildTable(long id, kvStringGrid& grid) {
    SetupFleetTable(grid);
    grid.SetRowCount(RowsOf(id));
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < kFleetColumns; ++c)
            grid.SetCell(c, r, CellOf(id, c, r));
}

std::string ColumnBytes(long id, int col) {
    std::string bytes;
    for (int r = 0; r < RowsOf(id); ++r)
        bytes += CellOf(id, col, r) + "\r\n";
    return bytes;
}

// Saves numbers from, from + 1, ... until killed; every fourth is a save at close.
[[noreturn]] void SaveForever(const std::string& dir, long from) {
    try {
        for (long id = from;; ++id) {
            kvStringGrid grid;
            BuildTable(id, grid);
            if (id % 4 == 3)
                SaveAtClose(dir, grid, std::to_string(id));
            else
                SaveAfterCalculation(dir, grid, std::to_string(id));
        }
    } catch (...) {
    }
    ::_exit(2);
}

std::string ColumnFile(int col) {
    return "~" + std::to_string(col) + ".col";
}

// True for the names a save puts beside the nine files: its staged files ".<name>.XXXXXX.tmp",
// the old files moved aside ".<name>.XXXXXX.bak", its journal ".kelmarund-commit.XXXXXX".
// (Checked by hand: std::regex draws false -Wmaybe-uninitialized warnings from GCC 12 with the
// sanitizers.)
bool IsSaveLeftover(std::string_view name) {
    const auto isRandomPart = [](std::string_view s) {
        return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9');
               });
    };
    constexpr std::string_view journal = ".kelmarund-commit.";
    if (name.starts_with(journal))
        return isRandomPart(name.substr(journal.size()));
    // ".<name>.XXXXXX.tmp": at least "." and ".XXXXXX.tmp" around the name.
    if (name.size() < 12 || !name.starts_with('.') ||
        !(name.ends_with(".tmp") || name.ends_with(".bak")))
        return false;
    const std::string_view staged = name.substr(1, name.size() - 5);
    const std::string_view file = staged.substr(0, staged.size() - 7);
    const bool savedFile =
        file == "wKelmarund.ini" || (file.size() == 6 && file.starts_with('~') && file[1] >= '0' &&
                                     file[1] <= '7' && file.ends_with(".col"));
    return savedFile && staged[file.size()] == '.' && isRandomPart(staged.substr(file.size() + 1));
}

// The folder after a kill, restored as a new start restores it: the table and the speed of one
// save exactly, never a mix of two; afterwards every file of that save and no journal. Gives
// the number of the save restored (-1: none yet), at least lastKnown; counts the leftovers seen
// before the restore.
long CheckFolder(const std::string& dir, long lastKnown, int& leftovers) {
    for (const auto& [name, bytes] : Snapshot(dir))
        leftovers += IsSaveLeftover(name);

    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    EXPECT_NO_THROW(RestoreAtStart(dir, grid, speed));
    const long id = speed == "0.00" ? -1 : std::stol(speed);
    EXPECT_GE(id, lastKnown) << "a finished save was undone";
    if (id >= 0) {
        kvStringGrid expected;
        BuildTable(id, expected);
        EXPECT_EQ(grid.RowCount(), expected.RowCount());
        for (int c = 0; c < kFleetColumns; ++c)
            EXPECT_EQ(grid.Column(c), expected.Column(c)) << "column " << c << " of another save";
    }

    const auto files = Snapshot(dir);
    for (const auto& [name, bytes] : files) {
        const bool saved = name == "wKelmarund.ini" || (name.size() == 6 && name.ends_with(".col"));
        EXPECT_TRUE(saved || (IsSaveLeftover(name) && !name.starts_with(".kelmarund-commit")))
            << "stray file " << name;
    }
    for (int c = 0; id >= 0 && c < kFleetColumns; ++c) {
        const auto file = files.find(ColumnFile(c));
        EXPECT_TRUE(file != files.end() && file->second == ColumnBytes(id, c))
            << ColumnFile(c) << " is not that of save " << id;
    }
    return id;
}

} // namespace

TEST(CrashSave, EveryKillLeavesTheTableOfOneSave) {
    TempDir dir;
    // How long one save takes here sets the range of the kill moments.
    const auto start = Clock::now();
    for (long id = 0; id < 5; ++id) {
        kvStringGrid grid;
        BuildTable(id, grid);
        SaveAfterCalculation(dir.Path(), grid, std::to_string(id));
    }
    const auto oneSave =
        std::max<Clock::duration>((Clock::now() - start) / 5, std::chrono::microseconds(100));
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());

    std::mt19937 random(20261220);
    std::uniform_int_distribution<Clock::rep> moment(0, (oneSave * 4).count());
    long saved = -1;
    int kills = 0;
    int leftovers = 0;
    const auto begin = Clock::now();
    const auto goOn = [&] {
        const auto spent = Clock::now() - begin;
        return kills < kMaxKills && (spent < kTimeBudget || kills < kMinKills) &&
               spent < kHardLimit && !::testing::Test::HasFailure();
    };
    while (goOn()) {
        // The child says when it starts saving, so that the kill moments fall within the
        // saves, however long the fork took.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            (void)!::write(ready[1], "r", 1);
            SaveForever(dir.Path(), saved + 1);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(Clock::duration(moment(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";
        ++kills;
        SCOPED_TRACE("kill " + std::to_string(kills));
        saved = CheckFolder(dir.Path(), saved, leftovers);
    }
    std::cout << kills << " kills, " << saved + 1 << " saves restored, " << leftovers
              << " staged files, set-aside files or journals seen; one save takes "
              << std::chrono::duration<double, std::milli>(oneSave).count() << " ms\n";
    EXPECT_GE(kills, kMinKills);
    EXPECT_GT(saved, 10) << "the saves went on between the kills";

    kvStringGrid grid;
    BuildTable(saved + 1, grid);
    SaveAfterCalculation(dir.Path(), grid, std::to_string(saved + 1));
    EXPECT_EQ(Snapshot(dir.Path()).size(), 9u) << "the next save leaves nothing else behind";
}

// One save of table 2 over table 1, killed (or failing) at its n-th file step, for every n.
TEST(CrashSave, KilledOrFailingAtEachStepLeavesOneTable) {
    const auto save = [](const std::string& dir) {
        kvStringGrid grid;
        BuildTable(2, grid);
        SaveAtClose(dir, grid, "2");
    };
    const auto saveFirst = [](const std::string& dir) {
        kvStringGrid grid;
        BuildTable(1, grid);
        SaveAfterCalculation(dir, grid, "1");
    };
    int steps = 0;
    int renames = 0;
    {
        TempDir dir;
        saveFirst(dir.Path());
        SetFaultHook([&](FileStep step, const std::string&) {
            ++steps;
            renames += step == FileStep::Rename;
            return 0;
        });
        save(dir.Path());
        SetFaultHook(nullptr);
    }
    ASSERT_GE(renames, 18) << "each old file set aside, each new one put in place";
    for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        for (const bool kill : {true, false}) {
            SCOPED_TRACE(kill ? "killed" : "failing");
            TempDir dir;
            saveFirst(dir.Path());
            int step = 0;
            FileStep failed = FileStep::Open;
            SetFaultHook([&](FileStep s, const std::string&) {
                if (++step != n)
                    return 0;
                failed = s;
                if (kill)
                    ::_exit(3);
                return EIO;
            });
            if (kill) {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    save(dir.Path());
                    ::_exit(0);
                }
                SetFaultHook(nullptr);
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status));
                int unused = 0;
                const long id = CheckFolder(dir.Path(), 1, unused);
                EXPECT_TRUE(id == 1 || id == 2);
            } else {
                EXPECT_THROW(save(dir.Path()), Error);
                SetFaultHook(nullptr);
                int unused = 0;
                EXPECT_EQ(CheckFolder(dir.Path(), 1, unused), 1) << "step " << int(failed);
            }
        }
    }
}

// A save killed at one of its renames, then the start that finishes it killed at each of its own
// renames in turn: the next start still restores the table of one save, and the last one there.
TEST(CrashSave, KilledAgainWhileFinishingAnInterruptedSave) {
    // In a child process, run `step` until its `at`-th rename, which ends the process.
    const auto killedAtRename = [](int at, const std::function<void()>& step) {
        const pid_t child = ::fork();
        if (child == 0) {
            int renames = 0;
            SetFaultHook([&](FileStep s, const std::string&) {
                if (s == FileStep::Rename && ++renames == at)
                    ::_exit(0);
                return 0;
            });
            step();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    for (const int first : {2, 7, 12, 17}) {
        for (int again = 1; again <= 18 - first; ++again) {
            SCOPED_TRACE("renames " + std::to_string(first) + ", then " + std::to_string(again));
            TempDir dir;
            kvStringGrid grid;
            BuildTable(1, grid);
            SaveAfterCalculation(dir.Path(), grid, "1");
            killedAtRename(first, [&] {
                BuildTable(2, grid);
                SaveAfterCalculation(dir.Path(), grid, "2");
            });
            killedAtRename(again, [&] {
                std::string speed;
                RestoreAtStart(dir.Path(), grid, speed);
            });
            int unused = 0;
            EXPECT_EQ(CheckFolder(dir.Path(), 1, unused), 2) << "the save under way is finished";
        }
    }
}
