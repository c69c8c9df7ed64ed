// A process that saves changing tables in a loop is killed at random moments. After every kill
// each saved file is one whole version: the settings file of the last save that finished, every
// column file of that save or of the one after it, byte for byte; the folder restores; and the
// only other files are the fixed temporary names, which the next save takes over.
#include "state/ini_file.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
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

void BuildTable(long id, kvStringGrid& grid, TColSet& numCols) {
    SetupFleetTable(grid, numCols);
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
            TColSet numCols;
            BuildTable(id, grid, numCols);
            if (id % 4 == 3)
                SaveAtClose(dir, grid, numCols, std::to_string(id));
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

// The folder after a kill: checks every file and gives the number of the last finished save
// (-1: none yet), counting torn saves (columns of two saves) and temporary files seen.
long CheckFolder(const std::string& dir, long lastKnown, int& torn, int& temps) {
    std::set<std::string> allowed = {"wKelmarund.ini", ".wKelmarund.ini.tmp"};
    for (int c = 0; c < kFleetColumns; ++c) {
        allowed.insert(ColumnFile(c));
        allowed.insert("." + ColumnFile(c) + ".tmp");
    }
    const auto files = Snapshot(dir);
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(allowed.contains(name)) << "stray file " << name;
        temps += name.ends_with(".tmp");
    }

    long saved = -1;
    if (files.contains("wKelmarund.ini")) {
        std::string speed;
        IniReadStr(dir + "wKelmarund.ini", "RESULT", "SpeedFleet", "none", speed);
        saved = std::stol(speed);
        EXPECT_EQ(IniReadInt(dir + "wKelmarund.ini", "RESULT", "RowCount", -1), RowsOf(saved));
    }
    EXPECT_GE(saved, lastKnown) << "a finished save was undone";
    bool newer = false;
    for (int c = 0; c < kFleetColumns; ++c) {
        SCOPED_TRACE(ColumnFile(c));
        const auto file = files.find(ColumnFile(c));
        if (file == files.end()) {
            EXPECT_EQ(saved, -1) << "a column file went missing";
            continue;
        }
        const std::string& bytes = file->second;
        const std::string prefix = "h" + std::to_string(c) + ":";
        if (bytes.compare(0, prefix.size(), prefix) != 0) {
            ADD_FAILURE() << "a torn first line";
            continue;
        }
        const long id = std::stol(bytes.substr(prefix.size()));
        EXPECT_TRUE(id == saved || id == saved + 1 || (saved == -1 && id == 0))
            << "column of save " << id << " beside the settings of save " << saved;
        EXPECT_EQ(bytes, ColumnBytes(id, c)) << "an incomplete column file";
        newer = newer || id != saved;
    }
    torn += newer;

    kvStringGrid grid;
    TColSet numCols;
    std::string speed;
    SetupFleetTable(grid, numCols);
    EXPECT_NO_THROW(RestoreAtStart(dir, grid, speed));
    return saved;
}

} // namespace

TEST(CrashSave, EveryFileIsAWholeVersionAfterAKill) {
    TempDir dir;
    // How long one save takes here sets the range of the kill moments.
    const auto start = Clock::now();
    for (long id = 0; id < 5; ++id) {
        kvStringGrid grid;
        TColSet numCols;
        BuildTable(id, grid, numCols);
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
    int torn = 0;
    int temps = 0;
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
        saved = CheckFolder(dir.Path(), saved, torn, temps);
    }
    std::cout << kills << " kills, " << saved + 1 << " saves finished, " << torn
              << " times columns of the next save stood beside the settings, " << temps
              << " temporary files seen; one save takes "
              << std::chrono::duration<double, std::milli>(oneSave).count() << " ms\n";
    EXPECT_GE(kills, kMinKills);
    EXPECT_GT(saved, 10) << "the saves went on between the kills";

    kvStringGrid grid;
    TColSet numCols;
    BuildTable(saved + 1, grid, numCols);
    SaveAfterCalculation(dir.Path(), grid, std::to_string(saved + 1));
    EXPECT_EQ(Snapshot(dir.Path()).size(), 9u) << "the next save leaves no temporary file";
}
