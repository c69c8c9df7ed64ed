// The recovery file: the steps since the last full save come back after a kill -9, and a file
// that is torn, of another user or of other saved files is set aside, never half replayed.
#include "calc/fleet_speed.h"
#include "state/saved_state.h"
#include "state/step_log.h"
#include "table/clipboard.h"
#include "table/commands.h"
#include "table/edit_history.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::TempDir;
using kel::test::WriteBytes;

namespace {

// What the window's core does: the table restored at start, each finished step kept.
struct Session {
    kvStringGrid grid;
    std::string speed = "0.00";
    EditHistory edits{grid, speed};
    StepLog steps;
    std::string dir;
    std::string report;

    explicit Session(std::string baseDir) : dir(std::move(baseDir)) {
        edits.SetStepListener([this](std::string_view record) { steps.Add(record); });
        edits.RunAsStart([this] {
            SetupFleetTable(grid);
            RestoreAtStart(dir, grid, speed);
            report = steps.Start(dir, grid, speed);
        });
    }
    void Edit(int col, int row, const std::string& text) {
        edits.BeginEdit();
        grid.SetCell(col, row, text);
        edits.EndEdit(EditHistory::EditEnd::Committed);
        steps.Flush();
    }
    void Command(const std::function<void()>& command) {
        edits.RunCommand(command);
        steps.Flush();
    }
    void Calculate() {
        Command([this] {
            CalculateFleet(grid, speed);
            SaveAfterCalculation(dir, grid, speed);
            steps.Restart();
        });
    }
    void Undo() {
        edits.Undo();
        steps.Flush();
    }
    void Redo() {
        edits.Redo();
        steps.Flush();
    }
    std::vector<std::string> Table() const {
        std::vector<std::string> out{speed, std::to_string(grid.RowCount())};
        for (int col = 0; col < grid.ColCount(); ++col)
            for (int row = 0; row < grid.RowCount(); ++row)
                out.emplace_back(grid.Cell(col, row));
        return out;
    }
};

// A calculated and saved fleet of two kinds.
void Seed(const std::string& dir) {
    Session s(dir);
    s.Command(
        [&] { PasteText(s.grid, kColNameShip, 1, "Kite\t2\t100\t20\t3\nHawk\t1\t50\t5\t2\n"); });
    s.Calculate();
}

// Where a record's own bytes begin, after its length and checksum.
constexpr std::size_t kRecordText = 8;

std::string StepFile(const TempDir& dir) {
    return dir / StepLog::kFileName;
}

std::vector<std::string> AsideFiles(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().starts_with(std::string(StepLog::kFileName) +
                                                         ".aside"))
            out.push_back(entry.path().string());
    return out;
}

struct Steps {
    const char* name;
    std::function<void(Session&)> run;
};

const std::vector<Steps> kSteps = {
    {"cell edit", [](Session& s) { s.Edit(kColNameShip, 2, "Storm"); }},
    {"paste", [](Session& s) { s.Command([&] { PasteText(s.grid, kColCount, 1, "7\n8\n9\n"); }); }},
    {"command", [](Session& s) { s.Command([&] { AddRow(s.grid); }); }},
    {"calculation",
     [](Session& s) {
         s.Edit(kColCount, 1, "5");
         s.Calculate();
     }},
    {"undo",
     [](Session& s) {
         s.Edit(kColNameShip, 1, "Storm");
         s.Edit(kColCount, 2, "4");
         s.Undo();
     }},
    {"redo",
     [](Session& s) {
         s.Command([&] { DeleteLastRow(s.grid); });
         s.Undo();
         s.Redo();
     }},
    {"many steps",
     [](Session& s) {
         for (int i = 0; i < 20; ++i)
             s.Edit(kColText, 1 + i % 3, "note " + std::to_string(i));
         s.Calculate();
         s.Command([&] { EmptyCurrentRow(s.grid); });
         s.Edit(kColNameShip, 1, "Last");
     }},
};

} // namespace

TEST(StepLog, AKillAfterEachKindOfStepRestoresTheTableOfThatStep) {
    for (const Steps& steps : kSteps) {
        SCOPED_TRACE(steps.name);
        const TempDir dir, reference;
        Seed(dir.Path());
        std::filesystem::copy(dir.Path(), reference.Path(),
                              std::filesystem::copy_options::recursive);
        std::vector<std::string> expected;
        {
            Session s(reference.Path());
            steps.run(s);
            expected = s.Table();
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Session s(dir.Path());
            steps.run(s);
            kill(getpid(), SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        {
            Session restored(dir.Path());
            EXPECT_EQ(restored.report, "");
            EXPECT_EQ(restored.Table(), expected);
            EXPECT_FALSE(restored.edits.CanUndo());
            // The steps stay kept for the next start, and go on after the last one.
            restored.Edit(kColText, 1, "later");
            expected = restored.Table();
        }
        EXPECT_EQ(Session(dir.Path()).Table(), expected);
        EXPECT_TRUE(AsideFiles(dir).empty());
    }
}

// Cut at every length and garbled in its last step's record, the file gives the table after its
// last whole step; it is set aside once, and the steps replayed from it are kept.
TEST(StepLog, ATornFileGivesItsWholeStepsAndIsSetAside) {
    const TempDir seed(TempDir::Place::Memory); // a thousand starts: no disk for their syncs
    Seed(seed.Path());
    std::vector<std::vector<std::string>> tables; // after each step
    std::string full;
    std::vector<std::size_t> ends; // the file's sizes between steps
    {
        Session s(seed.Path());
        tables.push_back(s.Table());
        ends.push_back(ReadBytes(StepFile(seed)).size());
        s.Edit(kColNameShip, 1, "Storm");
        tables.push_back(s.Table());
        ends.push_back(ReadBytes(StepFile(seed)).size());
        s.Command([&] { PasteText(s.grid, kColCount, 1, "7\n8\n9\n"); });
        tables.push_back(s.Table());
        full = ReadBytes(StepFile(seed));
    }
    const std::size_t header = [&] {
        const TempDir empty;
        Session s(empty.Path());
        s.steps.Restart();
        return ReadBytes(StepFile(empty)).size();
    }();
    std::vector<std::string> cuts;
    for (std::size_t size = header; size < full.size(); ++size)
        cuts.push_back(full.substr(0, size));
    std::string garbled = full;
    garbled[ends[1] + kRecordText] ^= 0x40;
    cuts.push_back(garbled);
    std::vector<std::size_t> wholeSteps;
    // The same steps, behind the header of this folder's own settings file.
    const TempDir dir(TempDir::Place::Memory);
    Seed(dir.Path());
    const std::string ownHeader = ReadBytes(StepFile(dir)).substr(0, header);
    for (const std::string& cut : cuts) {
        for (const std::string& aside : AsideFiles(dir))
            std::filesystem::remove(aside);
        WriteBytes(StepFile(dir), ownHeader + cut.substr(header));
        std::vector<std::string> table;
        std::string report;
        {
            const Session s(dir.Path());
            table = s.Table();
            report = s.report;
        }
        std::size_t steps = 0;
        while (steps < tables.size() && tables[steps] != table)
            ++steps;
        ASSERT_LT(steps, tables.size()) << cut.size() << " bytes: a table of no step";
        wholeSteps.push_back(steps);
        if (cut.size() == header || std::count(ends.begin(), ends.end(), cut.size())) {
            EXPECT_EQ(report, "");
            continue;
        }
        EXPECT_NE(report.find("оборван"), std::string::npos) << cut.size() << " bytes: " << report;
        ASSERT_EQ(AsideFiles(dir).size(), 1u);
        EXPECT_EQ(ReadBytes(AsideFiles(dir)[0]), ownHeader + cut.substr(header));
        const Session again(dir.Path());
        EXPECT_EQ(again.report, "");
        EXPECT_EQ(again.Table(), table);
    }
    // A longer cut keeps no fewer steps; a cut inside a step's record drops it, and the
    // garbled record is dropped.
    EXPECT_EQ(wholeSteps.front(), 0u);
    EXPECT_EQ(wholeSteps[ends[1] - header], 1u);
    EXPECT_EQ(wholeSteps[ends[1] + 8 - header], 1u);
    EXPECT_EQ(wholeSteps[full.size() - 1 - header], 2u);
    EXPECT_TRUE(std::is_sorted(wholeSteps.begin(), wholeSteps.end() - 1));
    EXPECT_EQ(wholeSteps.back(), 1u);
}

// Files it must not replay: nothing of them reaches the table, the user is told once, and they
// are set aside, so that the steps to come go to a file of this user's own.
TEST(StepLog, AFileItMustNotReplayIsSetAsideUnread) {
    struct Case {
        const char* name;
        std::function<bool(const TempDir&)> spoil; // false: cannot be made here
        const char* told;
    };
    const std::vector<Case> cases = {
        {"another user's",
         [](const TempDir& dir) {
             const passwd* nobody = getpwnam("nobody");
             return geteuid() == 0 && nobody &&
                    chown(StepFile(dir).c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
         },
         "другому пользователю"},
        {"of other saved files",
         [](const TempDir& dir) {
             kvStringGrid grid;
             SetupFleetTable(grid);
             grid.SetCell(kColNameShip, 1, "Other");
             SaveAfterCalculation(dir.Path(), grid, "1.000");
             return true;
         },
         "другим сохранённым"},
        {"too large",
         [](const TempDir& dir) {
             return truncate(StepFile(dir).c_str(), off_t(StepLog::kMaxBytes) + 1) == 0;
         },
         "велик"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        Seed(dir.Path());
        Session(dir.Path()).Edit(kColNameShip, 1, "Storm");
        if (!c.spoil(dir)) {
            std::cout << "  skipped: " << c.name << " cannot be made here\n";
            continue;
        }
        const Session s(dir.Path());
        EXPECT_NE(s.report.find(c.told), std::string::npos) << s.report;
        EXPECT_NE(s.grid.Cell(kColNameShip, 1), "Storm");
        ASSERT_EQ(AsideFiles(dir).size(), 1u);
        struct stat st {};
        ASSERT_EQ(lstat(StepFile(dir).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        // Told once: the next start finds a file of its own.
        EXPECT_EQ(Session(dir.Path()).report, "");
    }
}

// A second copy started in the same folder neither replays the first one's steps nor, at its
// full saves, takes the file from under it.
TEST(StepLog, ASecondCopyLeavesTheFirstOnesStepsAlone) {
    const TempDir dir;
    Seed(dir.Path());
    Session first(dir.Path());
    first.Edit(kColNameShip, 1, "Storm");
    {
        Session second(dir.Path());
        EXPECT_EQ(second.report, "");
        EXPECT_NE(second.grid.Cell(kColNameShip, 1), "Storm");
        second.Edit(kColNameShip, 2, "Other");
    }
    first.Edit(kColCount, 1, "9");
    const std::vector<std::string> table = first.Table();
    first.steps = StepLog(); // the first copy ends without a close
    EXPECT_EQ(Session(dir.Path()).Table(), table);
}
