// Saves and reports that fail on a real folder: a folder that refuses writes, a folder where a
// column file should be, a settings file that refuses writes, a full disk, a report path that
// cannot be created. Each leaves the message the window shows, every file byte for byte as it
// was and the table unchanged.
#include "common/error.h"
#include "report/report.h"
#include "state/fault_hook.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

using namespace kel;
using kel::test::Snapshot;
using kel::test::TempDir;
using kel::test::WriteBytes;
using Files = std::map<std::string, std::string>;

namespace {

bool IsRoot() {
    return ::geteuid() == 0;
}

// A fresh folder for one case. As root it is a small tmpfs of its own when this process may
// mount one, so that a full disk and a read-only folder are real; otherwise a plain folder.
class Folder {
  public:
    explicit Folder(const char* tmpfsOptions = "size=1m")
        : mounted_(IsRoot() && ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                       tmpfsOptions) == 0) {}
    ~Folder() {
        SetFaultHook(nullptr);
        ::chmod(dir_.Path().c_str(), 0755);
        if (mounted_)
            ::umount2(dir_.Path().c_str(), MNT_DETACH);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    bool Mounted() const { return mounted_; }
    bool RemountReadOnly() {
        return ::mount(nullptr, Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    TempDir dir_;
    bool mounted_;
};

// How a case brought its fault about, for the test log.
enum class Means { Real, Seam };

void SetUpTable(kvStringGrid& grid, int rows, const std::string& name) {
    SetupFleetTable(grid);
    grid.SetRowCount(rows);
    for (int r = 1; r < rows; ++r) {
        grid.SetCell(kColN, r, std::to_string(r));
        grid.SetCell(kColNameShip, r, name + std::to_string(r));
        grid.SetCell(kColCount, r, std::to_string(r * 3));
    }
    FillBlankCells(grid);
}

std::vector<std::vector<std::string>> Cells(const kvStringGrid& grid) {
    std::vector<std::vector<std::string>> cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells.push_back(grid.Column(c));
    return cells;
}

// Writes the file until the disk is full.
void UseUpRoom(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// Fills the folder's disk up, then frees `spare` bytes again.
void FillDisk(const Folder& folder, std::size_t spare) {
    WriteBytes(folder / "spare", std::string(spare, 's'));
    UseUpRoom(folder / "filler");
    std::filesystem::remove(folder / "spare");
}

class SaveFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        SetUpTable(older, 5, "old");
        SetUpTable(newer, 4, "new");
    }

    // The message of the failure op throws, with the folder's files and the table checked
    // against what they were before it.
    std::string FailingRun(const Folder& folder, const std::function<void()>& op,
                           const std::vector<std::string>& ignored = {}) {
        Files before = Snapshot(folder.Path());
        const auto cellsBefore = Cells(newer);
        std::string message = "no error";
        try {
            op();
        } catch (const Error& e) {
            message = e.what();
        }
        SetFaultHook(nullptr);
        Files after = Snapshot(folder.Path());
        for (const std::string& name : ignored) {
            before.erase(name);
            after.erase(name);
        }
        EXPECT_EQ(after, before) << "every file as it was, no temporary file left";
        EXPECT_EQ(Cells(newer), cellsBefore) << "the table as it was";
        return message;
    }

    void SaveOlder(const Folder& folder) {
        SaveAtClose(folder.Path(), older, "7.071");
        ASSERT_EQ(Snapshot(folder.Path()).size(), 9u);
    }

    // The newer table saved at close or after a calculation.
    void SaveNewer(const Folder& folder, bool atClose) {
        if (atClose)
            SaveAtClose(folder.Path(), newer, "1.000");
        else
            SaveAfterCalculation(folder.Path(), newer, "1.000");
    }

    void ExpectSavesFail(const Folder& folder, const std::string& message) {
        for (const bool atClose : {false, true}) {
            SCOPED_TRACE(atClose ? "at close" : "after calculation");
            EXPECT_EQ(FailingRun(folder, [&] { SaveNewer(folder, atClose); }), message);
        }
    }

    // The table and the speed a new start restores from the folder.
    static std::pair<std::vector<std::vector<std::string>>, std::string>
    Restored(const Folder& folder) {
        kvStringGrid restored;
        std::string speed;
        SetupFleetTable(restored);
        RestoreAtStart(folder.Path(), restored, speed);
        return {Cells(restored), speed};
    }

    void ExpectOlderRestored(const Folder& folder) {
        EXPECT_EQ(Restored(folder), std::make_pair(Cells(older), std::string("7.071")));
    }

    static void Log(const char* fault, Means means) {
        std::cout << fault << ": " << (means == Means::Real ? "real" : "fault-injection seam")
                  << '\n';
    }

    kvStringGrid older;
    kvStringGrid newer;
};

} // namespace

TEST_F(SaveFaults, FolderWithoutWritePermission) {
    Folder folder;
    SaveOlder(folder);
    Means means = Means::Real;
    if (folder.Mounted()) {
        ASSERT_TRUE(folder.RemountReadOnly());
    } else if (!IsRoot()) {
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    } else {
        means = Means::Seam;
    }
    Log("folder without write permission", means);
    const auto refuse = [&] {
        if (means == Means::Seam)
            SetFaultHook([](FileStep step, const std::string&) {
                return step == FileStep::Create ? EACCES : 0;
            });
    };
    refuse();
    EXPECT_EQ(FailingRun(folder, [&] { SaveAfterCalculation(folder.Path(), newer, "1.000"); }),
              "Cannot create file " + folder / "~0.col");
    refuse();
    EXPECT_EQ(FailingRun(folder, [&] { SaveAtClose(folder.Path(), newer, "1.000"); }),
              "Cannot create file " + folder / "~0.col");
    if (means == Means::Real) {
        EXPECT_EQ(FailingRun(folder, [&] { WriteReport(folder / "r.txt", newer); }),
                  "File access denied");
    }
    ExpectOlderRestored(folder);
}

TEST_F(SaveFaults, FolderInPlaceOfAColumnFile) {
    Folder folder;
    SaveOlder(folder);
    std::filesystem::remove(folder / "~3.col");
    std::filesystem::create_directory(folder / "~3.col");
    Log("folder in place of a column file", Means::Real);
    ExpectSavesFail(folder, "Cannot create file " + folder / "~3.col");
}

TEST_F(SaveFaults, SettingsFileWithoutWritePermission) {
    Folder folder;
    SaveOlder(folder);
    const std::string ini = folder / "wKelmarund.ini";
    ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    // Root writes through permission bits; the seam refuses it in the same place.
    const Means means = IsRoot() ? Means::Seam : Means::Real;
    Log("settings file without write permission", means);
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "at close" : "after calculation");
        if (means == Means::Seam)
            SetFaultHook([&](FileStep step, const std::string& path) {
                return step == FileStep::Create && path == ini ? EACCES : 0;
            });
        EXPECT_EQ(FailingRun(folder, [&] { SaveNewer(folder, atClose); }),
                  "Unable to write to " + ini);
    }
    ExpectOlderRestored(folder);
}

TEST_F(SaveFaults, FullDisk) {
    Folder folder("size=128k"); // two versions of the nine small files fit
    SaveOlder(folder);
    const Means means = folder.Mounted() ? Means::Real : Means::Seam;
    Log("full disk", means);
    if (means == Means::Real)
        FillDisk(folder, 8192); // room for two staged column files, not for a third
    const std::vector<std::string> filler = {"filler", "r.txt"};
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "at close" : "after calculation");
        if (means == Means::Seam)
            SetFaultHook([&](FileStep step, const std::string& path) {
                return step == FileStep::Write && path == folder / "~2.col" ? ENOSPC : 0;
            });
        EXPECT_EQ(FailingRun(
                      folder, [&] { SaveNewer(folder, atClose); }, filler),
                  "Stream write error");
    }
    if (means == Means::Real) {
        UseUpRoom(folder / "filler");
        // The report has no older version to keep: it holds what fitted.
        EXPECT_EQ(FailingRun(
                      folder, [&] { WriteReport(folder / "r.txt", newer); }, filler),
                  "Disk full");
        std::filesystem::remove(folder / "r.txt");
    }
    ExpectOlderRestored(folder);

    // Once there is room again the same save goes through.
    std::filesystem::remove(folder / "filler");
    SaveAfterCalculation(folder.Path(), newer, "1.000");
    EXPECT_EQ(Restored(folder).first, Cells(newer));
    EXPECT_EQ(Snapshot(folder.Path()).size(), 9u);
}

TEST_F(SaveFaults, ReportPathThatCannotBeCreated) {
    Folder folder;
    SaveOlder(folder);
    WriteBytes(folder / "plain", "a file");
    std::filesystem::create_directory(folder / "folder.TXT");
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"folder_in_the_way", folder / "folder.TXT", "File access denied"},
        {"path_through_a_file", folder / "plain/r.TXT", "Path not found"},
        {"missing_folder", folder / "gone/r.TXT", "Path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailingRun(folder, [&] { WriteReport(c.path, newer); }), c.message);
    }
    ExpectOlderRestored(folder);
}
