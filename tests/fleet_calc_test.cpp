// A fleet file written by the program, opened in LibreOffice Calc, saved there as CSV again and
// read back: every cell as it was. Skipped where soffice is not installed.
#include "common/cp1251.h"
#include "state/fleet_file.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kel;
using kel::test::TempDir;

namespace {

bool HaveSoffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// soffice with a profile of its own in `dir`, so that the user's is neither read nor changed.
bool Soffice(const TempDir& dir, const std::string& args) {
    const std::string command = "cd '" + dir.Path() + "' && timeout 300 soffice --headless " +
                                "--norestore -env:UserInstallation=file://" + dir.Path() +
                                "profile " + args + " >calc.log 2>&1";
    return std::system(command.c_str()) == 0;
}

std::vector<std::vector<std::string>> Cells(const kvStringGrid& grid) {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < grid.RowCount(); ++row) {
        rows.emplace_back();
        for (int col = 0; col < grid.ColCount(); ++col)
            rows.back().emplace_back(grid.Cell(col, row));
    }
    return rows;
}

} // namespace

TEST(FleetFileInCalc, EveryCellComesBackAsItWas) {
    if (!HaveSoffice())
        GTEST_SKIP() << "soffice is not installed";
    const TempDir dir;
    kvStringGrid grid;
    SetupFleetTable(grid);
    const std::vector<std::vector<std::string>> rows = {
        {"1", *Utf8ToCp1251("Крейсер «Ёж»"), "12", "50.5", "10", "1.5", "7.071", "-"},
        {"2", "Barge, heavy", "1", "0", "0", "0", "0.000", *Utf8ToCp1251("тянет \"на буксире\"")},
        {"3", "1e3", "0x10", "1,5", "-", "007", "", "=1+1"},
        {"RES", "-", "13", "607", "120", "-", "5.123", "-"}};
    grid.SetRowCount(int(rows.size()) + 1);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < kFleetColumns; ++c)
            grid.SetCell(c, r + 1, rows[std::size_t(r)][std::size_t(c)]);
    WriteFleetFile(dir / "fleet.csv", grid);

    // Every column read as text, as a player keeps a fleet's texts in a spreadsheet; UTF-8,
    // comma, quote.
    std::string textColumns;
    for (int c = 1; c <= kFleetColumns; ++c)
        textColumns += (c > 1 ? "/" : "") + std::to_string(c) + "/2";
    ASSERT_TRUE(Soffice(dir, "--infilter=CSV:44,34,76,1," + textColumns +
                                 " --convert-to ods --outdir ods fleet.csv"))
        << kel::test::ReadBytes(dir / "calc.log");
    ASSERT_TRUE(Soffice(dir, "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' "
                             "--outdir back ods/fleet.ods"))
        << kel::test::ReadBytes(dir / "calc.log");

    kvStringGrid back;
    SetupFleetTable(back);
    std::string speed;
    PutFleet(back, ReadFleetFile(dir / "back/fleet.csv", kFleetColumns), speed);
    EXPECT_EQ(Cells(back), Cells(grid)) << kel::test::ReadBytes(dir / "back/fleet.csv");
    EXPECT_EQ(speed, "5.123");
}
