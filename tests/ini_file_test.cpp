/*
 * Tests reading and writing single values in an INI file, and what is left on disk when a write
 * fails. The fixture gives each test its own temporary directory, and the tests compare the file's
 * exact bytes, or a snapshot of the whole directory so that a stray temporary file shows up too.
 * Failures are forced through a fault hook that is asked at the file steps of a write. The last
 * test stages an edit and commits it separately, to try a second write in between.
 */
#include "common/error.h"
#include "state/fault_hook.h"
#include "state/ini_file.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

using namespace kel;
using kel::test::ReadBytes;
using kel::test::Snapshot;
using kel::test::TempDir;
using kel::test::WriteBytes;

namespace {

class IniFile : public ::testing::Test {
  protected:
    // The hook is set outside the fixture and would carry over into the next test if one ended
    // early.
    void TearDown() override { SetFaultHook(nullptr); }
    TempDir dir;
    // Built from dir, so it has to be declared after it.
    const std::string ini = dir / "wKelmarund.ini";
};

} // namespace

TEST_F(IniFile, ReadInt) {
    // The default passed below is 2, so an expected 2 means that the stored text was refused.
    // Quotes preserve spaces: leading ones are skipped, but the trailing one in "12 " makes the
    // number invalid. 2147483648 is one above the largest 32-bit value.
    struct Case {
        const char* name;
        std::string stored; // the line in [RESULT]; empty: no such line
        std::int32_t expected;
    } cases[] = {
        {"decimal", "RowCount=5", 5},
        {"negative", "RowCount=-7", -7},
        {"0x_prefix", "RowCount=0x10", 16},
        {"0X_prefix", "RowCount=0X1f", 31},
        {"dollar", "RowCount=$10", 16},
        {"0x_alone", "RowCount=0x", 2},
        {"letters", "RowCount=abc", 2},
        {"zero", "RowCount=0", 0},
        {"int_max", "RowCount=2147483647", 2147483647},
        {"beyond_int", "RowCount=2147483648", 2},
        {"spaces_in_file_trimmed", "RowCount =  12  ", 12},
        {"quoted_leading_spaces", "RowCount=\"  12\"", 12},
        {"quoted_trailing_space", "RowCount=\"12 \"", 2},
        {"empty", "RowCount=", 2},
        {"missing", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(ini, "[RESULT]\r\n" + c.stored + "\r\n");
        EXPECT_EQ(IniReadInt(ini, "RESULT", "RowCount", 2), c.expected);
    }
}

TEST_F(IniFile, ReadStrTrimsSpaces) {
    std::string dest = "old";
    IniReadStr(ini, "RESULT", "SpeedFleet", "  0.00 ", dest);
    EXPECT_EQ(dest, "0.00") << "missing file: the default";
    // The quotes keep the spaces as part of the value, so it is IniReadStr that trims them.
    WriteBytes(ini, "[RESULT]\r\nSpeedFleet=\"  12.5 \"\r\n");
    IniReadStr(ini, "RESULT", "SpeedFleet", "0.00", dest);
    EXPECT_EQ(dest, "12.5");
}

TEST_F(IniFile, WritesCreateAndEditTheFile) {
    IniWriteInt(ini, "RESULT", "RowCount", -5);
    IniWriteStr(ini, "RESULT", "SpeedFleet", "  7.5  ");
    IniWriteStr(ini, "COMMON", "(c)", "x");
    // Section and key are matched without regard to case. The existing line is changed in place
    // and keeps its spelling, so no second entry appears.
    IniWriteInt(ini, "result", "rowcount", 6);
    EXPECT_EQ(ReadBytes(ini), "[RESULT]\r\nRowCount=6\r\nSpeedFleet=7.5\r\n[COMMON]\r\n(c)=x\r\n");
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u) << "no temporary file left";
}

// The old file's bytes are copied, not read into memory; its holes stay holes.
TEST_F(IniFile, SparseFilesKeepEveryByte) {
    constexpr off_t kHole = 1 << 20;
    // Writes head at offset 0 and tail at kHole, then sets the length. The bytes in between are
    // never written and read back as zeros.
    const auto sparse = [&](const std::string& head, const std::string& tail, off_t size) {
        const int fd = ::open(ini.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
        EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), kHole), ssize_t(tail.size()));
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };
    // The head "[S]\r\n" takes 5 bytes, so the zeros fill the rest up to kHole. The tail is 7
    // bytes long, hence the size kHole + 7.
    const std::string hole(std::size_t(kHole) - 5, '\0');
    sparse("[S]\r\n", "\r\nk=1\r\n", kHole + 7);
    IniWriteStr(ini, "S", "k", "2");
    IniWriteStr(ini, "S", "j", "3");
    EXPECT_TRUE(ReadBytes(ini) == "[S]\r\n" + hole + "\r\nk=2\r\nj=3\r\n");
    // Ending in a hole: the new file is as long as the old one.
    sparse("[S]\r\nk=0\r\n", "", 2 * kHole);
    IniWriteStr(ini, "S", "k", "1");
    // "[S]\r\nk=1\r\n" is 10 bytes long, the same as before the edit, so the zeros after it keep
    // their number. EXPECT_TRUE avoids printing megabytes on a mismatch.
    EXPECT_TRUE(ReadBytes(ini) ==
                "[S]\r\nk=1\r\n" + std::string(2 * std::size_t(kHole) - 10, '\0'));
}

TEST_F(IniFile, WriteFailures) {
    const std::string nowhere = dir / "missing/wKelmarund.ini";
    EXPECT_THROW_MSG(IniWriteStr(nowhere, "S", "k", "v"), Error, "Unable to write to " + nowhere);

    // With a directory at the ini path, no file can be put in its place.
    std::filesystem::create_directory(ini);
    EXPECT_THROW_MSG(IniWriteStr(ini, "S", "k", "v"), Error, "Unable to write to " + ini);
}

TEST_F(IniFile, FailedWriteLeavesTheFileAsItWas) {
    const std::string before = "; mine\n[RESULT]\nRowCount=3\n";
    for (FileStep failing : {FileStep::Create, FileStep::Write, FileStep::Sync, FileStep::Rename}) {
        SCOPED_TRACE(int(failing));
        WriteBytes(ini, before);
        // A nonzero result makes the chosen step fail with that errno, while 0 lets the other
        // steps go ahead. The lambda refers to the loop variable, so the hook is removed before
        // the next round.
        SetFaultHook(
            [&](FileStep step, const std::string&) { return step == failing ? ENOSPC : 0; });
        EXPECT_THROW_MSG(IniWriteInt(ini, "RESULT", "RowCount", 4), Error,
                         "Unable to write to " + ini);
        SetFaultHook(nullptr);
        EXPECT_EQ(Snapshot(dir.Path()),
                  (std::map<std::string, std::string>{{"wKelmarund.ini", before}}));
    }
}

TEST_F(IniFile, TemporaryFileLeftByACrashIsReplaced) {
    // Much longer than the new contents, so any of the old bytes left in the file would show.
    WriteBytes(dir / ".wKelmarund.ini.tmp", std::string(100000, 'x'));
    IniWriteInt(ini, "RESULT", "RowCount", 4);
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{
                                        {"wKelmarund.ini", "[RESULT]\r\nRowCount=4\r\n"}}));
}

TEST_F(IniFile, ASecondWriterAtTheSameMomentFails) {
    IniEdit first(ini);
    first.WriteInt("RESULT", "RowCount", 4);
    FileCommit commit(dir.Path());
    // From here until Commit the edit is staged but not yet in place. A second write in that time
    // throws, and the first writer's 4 is what ends up in the file.
    first.Stage(commit);
    EXPECT_THROW_MSG(IniWriteInt(ini, "RESULT", "RowCount", 9), Error, "Unable to write to " + ini);
    commit.Commit();
    EXPECT_EQ(ReadBytes(ini), "[RESULT]\r\nRowCount=4\r\n");
}
