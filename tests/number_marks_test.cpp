/*
 * Checks that the mark put on a table cell agrees with what the calculation gets when it reads
 * that cell, and that the message for a mark tells the user how the text is read. The fixture
 * builds a small grid; the first two tests write text into it and ask MarkOfCell, and the first
 * also compares the answer with GetCellInt and GetCellFloat. The last test uses no cells: it
 * passes marks and texts straight to MarkMessage.
 */
#include "common/error.h"
#include "common/str.h"
#include "table/fleet_table.h"
#include "table/number_marks.h"
#include "table/number_text.h"
#include "test_support/locales.h"

#include <gtest/gtest.h>

using namespace kel;
using kel::test::kEnglish;
using kel::test::kGerman;
using kel::test::kRussian;

namespace {

using M = NumberMark;

class NumberMarks : public ::testing::Test {
  protected:
    // Row 0 holds the headers, row 1 is the data row under test, and row 2 is the last one, where
    // a totals row may stand.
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
    // One text with its expected mark in Count, read as a whole number, and in MassShip, read as a
    // real. The two differ for 1.5, a fraction in the first and a plain value in the second.
    struct Case {
        const char* name;
        std::string text;
        M count, real;
        NumberSeparators locale = kRussian;
    };
    // 400 nines pass the largest double, about 1.8e308, before the x is reached, so the text is
    // expected to be too large and not a word.
    const std::string longRun = std::string(400, '9') + "x";
    const Case cases[] = {
        {"empty", "", M::kNone, M::kNone},
        {"spaces", "   ", M::kNone, M::kNone},
        {"integer_with_spaces", "  12 ", M::kNone, M::kNone},
        {"decimal_point", "1.5", M::kNotWhole, M::kNone},
        {"decimal_comma", "1,5", M::kLocaleForm, M::kLocaleForm},
        {"decimal_comma_under_a_point_locale", "1,5", M::kLocaleForm, M::kLocaleForm, kEnglish},
        {"comma_and_exponent", "-2,5e3", M::kLocaleForm, M::kLocaleForm},
        {"groups_with_a_no_break_space",
         "1\xA0"
         "234,5",
         M::kLocaleForm, M::kLocaleForm},
        {"groups_with_a_space", "1 234", M::kLocaleForm, M::kLocaleForm},
        {"two_commas", "1,5,0", M::kNotNumber, M::kNotNumber},
        {"comma_and_point", "1,234.5", M::kNotNumber, M::kNotNumber},
        {"english_groups", "1,234.5", M::kLocaleForm, M::kLocaleForm, kEnglish},
        {"point_groups_under_german", "1.200", M::kPointNotGroup, M::kPointNotGroup, kGerman},
        {"point_decimals_under_german", "1.25", M::kNotWhole, M::kNone, kGerman},
        {"exponent", "2.5e1", M::kNotWhole, M::kNone},
        {"hex", "$1F", M::kHex, M::kNotNumber},
        {"hex_that_looks_like_a_typo", "x10", M::kHex, M::kNotNumber},
        {"beyond_32_bits", "2147483648", M::kTooLargeWhole, M::kNone},
        {"word", "abc", M::kNotNumber, M::kNotNumber},
        {"number_then_word", "12abc", M::kNotNumber, M::kNotNumber},
        {"sign_alone", "-", M::kNotNumber, M::kNotNumber},
        {"plus_alone", "+", M::kNotNumber, M::kNotNumber},
        {"point_alone", ".", M::kNotNumber, M::kNotNumber},
        {"exponent_alone", "e5", M::kNotNumber, M::kNotNumber},
        {"too_small_for_a_double", "1e-400", M::kNotWhole, M::kTooSmall},
        {"below_the_least_denormal", "2e-324", M::kNotWhole, M::kTooSmall},
        {"zero_written_small", "0e-400", M::kNotWhole, M::kNone},
        {"denormal", "1e-310", M::kNotWhole, M::kNone},
        {"beyond_a_double", "1e400", M::kTooLargeWhole, M::kTooLarge},
        {"long_digit_run_then_word", longRun, M::kTooLargeWhole, M::kTooLarge},
        {"tab", "\t5", M::kNotNumber, M::kNotNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetCell(kColCount, 1, c.text);
        grid.SetCell(kColMassShip, 1, c.text);
        EXPECT_EQ(MarkOfCell(grid, kColCount, 1, c.locale), c.count);
        EXPECT_EQ(MarkOfCell(grid, kColMassShip, 1, c.locale), c.real);

        const bool blank = IsBlankSp(c.text);
        // The other Count marks promise that the integer read yields 0; kHex is left out because
        // $1F and x10 read as hexadecimal values.
        if (c.count != M::kNone && c.count != M::kHex) {
            EXPECT_EQ(grid.GetCellInt(kColCount, 1), 0);
        }
        // Overflow is the one mark that makes the read throw. kPointNotGroup is grouped with kNone
        // below, because 1.200 reads as the value 1.2 and not as 0.
        if (c.real == M::kTooLarge) {
            EXPECT_THROW(grid.GetCellFloat(kColMassShip, 1), Error);
        } else if (c.real != M::kNone && c.real != M::kPointNotGroup) {
            EXPECT_EQ(grid.GetCellFloat(kColMassShip, 1), 0.0);
        } else if (!blank) {
            EXPECT_NO_THROW(grid.GetCellFloat(kColMassShip, 1));
        }
    }
}

// Row 0 is filled too, to show that a header cell gets no mark even with a text that is marked
// elsewhere.
TEST_F(NumberMarks, OnlyTheColumnsAndRowsTheCalculationReads) {
    for (int col = 0; col < kFleetColumns; ++col) {
        grid.SetCell(col, 1, "1,5");
        grid.SetCell(col, 0, "1,5");
    }
    for (int col = 0; col < kFleetColumns; ++col) {
        SCOPED_TRACE(col);
        // The range relies on the read columns being consecutive, with both ends included.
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
    // Row 2 still says RES here, so this shows that the place at the bottom decides, not the word
    // alone.
    EXPECT_EQ(MarkOfCell(grid, kColMassShip, 1), M::kLocaleForm);
}

TEST_F(NumberMarks, MessagesSayHowTheTextIsRead) {
    // The messages quote a corrected text: outer spaces and group separators go, and the decimal
    // comma becomes a point. Under kEnglish 1,5 is still offered as 1.5, not as 15.
    const struct {
        M mark;
        const char* text;
        NumberSeparators locale;
        std::string message;
    } cases[] = {
        {M::kNone, "5", kRussian, ""},
        {M::kLocaleForm, " -2,75e1 ", kRussian,
         "Не число: считается как 0. Десятичный разделитель — точка: «-2.75e1»"},
        {M::kLocaleForm,
         "1\xA0"
         "234,5",
         kRussian, "Не число: считается как 0. Десятичный разделитель — точка: «1234.5»"},
        {M::kLocaleForm, "1,5", kEnglish,
         "Не число: считается как 0. Десятичный разделитель — точка: «1.5»"},
        {M::kLocaleForm, "1 234", kRussian,
         "Не число: считается как 0. Разряды не разделяются: «1234»"},
        {M::kPointNotGroup, "1.200", kGerman,
         "Точка — десятичный разделитель, а не разделитель разрядов: тысячи пишутся так: «1200»"},
        {M::kNotNumber, "abc", kRussian, "Не число: считается как 0"},
        {M::kHex, "x10", kRussian, "Count читается как шестнадцатеричное число: 16"},
        {M::kTooSmall, "1e-400", kRussian,
         "Число слишком мало: double его не вмещает, считается как 0"},
        {M::kNotWhole, "2.5", kRussian,
         "Count — целое число от -2147483648 до 2147483647: этот текст считается как 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkMessage(c.mark, c.text, c.locale), c.message);
    }
    // One cause, one wording: too large in Count as in a mass.
    for (const M mark : {M::kTooLarge, M::kTooLargeWhole})
        EXPECT_TRUE(MarkMessage(mark, "1e400").starts_with("Число слишком велико: ")) << int(mark);
}
