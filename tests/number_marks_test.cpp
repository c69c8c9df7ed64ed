#include "common/error.h"
#include "common/str.h"
#include "table/fleet_table.h"
#include "table/number_marks.h"

#include <gtest/gtest.h>

using namespace kel;

namespace {

using M = NumberMark;

class NumberMarks : public ::testing::Test {
  protected:
    void SetUp() override {
        SetupFleetTable(grid);
        grid.SetRowCount(3);
    }
    kvStringGrid grid;
};

} // namespace

// Each text is put into Count and into MassShip; the mark must say what the calculation's reads
// of that cell do.
TEST_F(NumberMarks, AgreeWithTheCalculationsReads) {
    struct Case {
        const char* name;
        const char* text;
        M count, real;
    };
    const std::string longRun = std::string(400, '9') + "x";
    const Case cases[] = {
        {"empty", "", M::kNone, M::kNone},
        {"spaces", "   ", M::kNone, M::kNone},
        {"integer_with_spaces", "  12 ", M::kNone, M::kNone},
        {"decimal_point", "1.5", M::kNotWhole, M::kNone},
        {"decimal_comma", "1,5", M::kNotWhole, M::kDecimalComma},
        {"comma_and_exponent", "-2,5e3", M::kNotWhole, M::kDecimalComma},
        {"two_commas", "1,5,0", M::kNotNumber, M::kNotNumber},
        {"comma_and_point", "1,234.5", M::kNotNumber, M::kNotNumber},
        {"exponent", "2.5e1", M::kNotWhole, M::kNone},
        {"hex", "$1F", M::kNone, M::kNotNumber},
        {"beyond_32_bits", "2147483648", M::kNotWhole, M::kNone},
        {"word", "abc", M::kNotNumber, M::kNotNumber},
        {"number_then_word", "12abc", M::kNotNumber, M::kNotNumber},
        {"sign_alone_is_a_real_zero", "-", M::kNotNumber, M::kNone},
        {"beyond_a_double", "1e400", M::kNotNumber, M::kTooLarge},
        {"long_digit_run_then_word", longRun.c_str(), M::kNotNumber, M::kTooLarge},
        {"tab", "\t5", M::kNotNumber, M::kNotNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetCell(kColCount, 1, c.text);
        grid.SetCell(kColMassShip, 1, c.text);
        EXPECT_EQ(MarkOfCell(grid, kColCount, 1), c.count);
        EXPECT_EQ(MarkOfCell(grid, kColMassShip, 1), c.real);

        const bool blank = IsBlankSp(c.text);
        if (c.count != M::kNone) {
            EXPECT_EQ(grid.GetCellInt(kColCount, 1), 0);
        }
        if (c.real == M::kTooLarge) {
            EXPECT_THROW(grid.GetCellFloat(kColMassShip, 1), Error);
        } else if (c.real != M::kNone) {
            EXPECT_EQ(grid.GetCellFloat(kColMassShip, 1), 0.0);
        } else if (!blank) {
            EXPECT_NO_THROW(grid.GetCellFloat(kColMassShip, 1));
        }
    }
}

TEST_F(NumberMarks, OnlyTheColumnsAndRowsTheCalculationReads) {
    for (int col = 0; col < kFleetColumns; ++col) {
        grid.SetCell(col, 1, "1,5");
        grid.SetCell(col, 0, "1,5");
    }
    for (int col = 0; col < kFleetColumns; ++col) {
        SCOPED_TRACE(col);
        const bool read = col >= kColCount && col <= kColTechDrive;
        EXPECT_EQ(MarkOfCell(grid, col, 1) != M::kNone, read);
        EXPECT_EQ(MarkOfCell(grid, col, 0), M::kNone);
    }
    // The totals row at the bottom is removed before the rows are read: its "-" is no mistake.
    grid.SetCell(kColN, 2, "RES");
    grid.SetCell(kColTechDrive, 2, "-");
    EXPECT_EQ(MarkOfCell(grid, kColTechDrive, 2), M::kNone);
    // A "RES" row anywhere else is an ordinary data row.
    grid.SetCell(kColN, 1, "RES");
    EXPECT_EQ(MarkOfCell(grid, kColMassShip, 1), M::kDecimalComma);
}

TEST_F(NumberMarks, MessagesSayHowTheTextIsRead) {
    EXPECT_EQ(MarkMessage(M::kNone, "5"), "");
    EXPECT_EQ(MarkMessage(M::kDecimalComma, " -2,75e1 "),
              "Не число: считается как 0. Десятичный разделитель — точка: «-2.75e1»");
    EXPECT_EQ(MarkMessage(M::kNotNumber, "abc"), "Не число: считается как 0");
    EXPECT_NE(MarkMessage(M::kTooLarge, "1e400").find("расчет остановится"), std::string::npos);
    EXPECT_EQ(MarkMessage(M::kNotWhole, "2.5"),
              "Count — целое число от -2147483648 до 2147483647: этот текст считается как 0");
}
