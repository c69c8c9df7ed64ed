/*
 * Checks that a copied range becomes tab-separated UTF-8 text and that pasted text lands in the
 * right cells. The fixture builds a small fleet table before each test, and the tests run
 * CopyRange, PasteText and EmptyCells on it or on a second table. Spreadsheet dialects, number
 * locales and replaced characters are entries of kPasteCases, which one loop runs. Random texts
 * are held against StrictRows, a separate reader, so that the splitting into rows and fields does
 * not rest on chosen examples alone.
 */
#include "common/cp1251.h"
#include "common/messages.h"
#include "table/clipboard.h"
#include "table/fleet_table.h"
#include "test_support/locales.h"
#include "test_support/strict_tsv.h"

#include <gtest/gtest.h>

#include <random>

using namespace kel;
using kel::test::kEnglish;
using kel::test::kGerman;
using kel::test::kRussian;

namespace {

// A data cell's text is its row followed by its column, such as "23" in row 2, column 3, so a cell
// that was moved or left alone shows where it came from.
class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        SetupFleetTable(grid);
        grid.SetRowCount(4);
        for (int r = 1; r < 4; ++r) {
            grid.SetCell(0, r, std::to_string(r));
            for (int c = 1; c < 8; ++c)
                grid.SetCell(c, r, std::to_string(r) + std::to_string(c));
        }
    }
    void AddTotalsRow() {
        grid.SetRowCount(grid.RowCount() + 1);
        grid.SetCell(0, grid.RowCount() - 1, "RES");
        grid.SetCell(2, grid.RowCount() - 1, "total");
    }
    // Copies the texts, since the views from Cell last only until their column next changes, and a
    // test may hold a row across a paste.
    std::vector<std::string> Row(int r) const {
        std::vector<std::string> cells;
        for (int c = 0; c < 8; ++c)
            cells.emplace_back(grid.Cell(c, r));
        return cells;
    }

    kvStringGrid grid;
};

} // namespace

TEST_F(Clipboard, CopyGivesTabSeparatedLinesIncludingHeaders) {
    // A range is given as left column, top row, right column, bottom row, with both ends included.
    EXPECT_EQ(CopyRange(grid, {0, 0, 2, 1}), "N\tNameShip\tCount\n1\t11\t12\n");
    grid.SetCell(1, 1, "\xCB\xE0\xE4\xFC\xFF"); // "Ладья" in Windows-1251
    grid.SetCell(2, 1, "a\tb \"c\"");
    // The cell with a tab is put in quotes and its own quotes are doubled; otherwise its tab would
    // read as a field end.
    EXPECT_EQ(CopyRange(grid, {1, 1, 2, 1}), "Ладья\t\"a\tb \"\"c\"\"\"\n");
}

TEST_F(Clipboard, CopyThenPasteGivesTheSameCells) {
    // A quote at the start of a cell and a cell of one lone quote are the texts a paste could
    // mistake for the opening of a quoted field.
    grid.SetCell(1, 2, "\"Storm b \"c\"");
    grid.SetCell(2, 3, "\"");
    grid.SetCell(3, 3, "\xCB\xE0\xE4\xFC\xFF");
    grid.SetCell(4, 2, "a\x98z"); // the one byte without a character in Windows-1251
    const std::string text = CopyRange(grid, {1, 2, 4, 3});
    // A second table, so that the cells cannot match merely because the old texts are still there.
    kvStringGrid copy;
    SetupFleetTable(copy);
    copy.SetRowCount(4);
    PasteText(copy, 1, 2, text);
    for (int r = 2; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(copy.Cell(c, r), grid.Cell(c, r)) << c << "," << r;
}

TEST_F(Clipboard, PasteAddsRowsAboveTheTotalsRow) {
    AddTotalsRow(); // rows 1..3, totals in row 4
    const auto totals = Row(4);
    // Three lines from row 3 on find only one data row above the totals, so two rows are added: 5
    // rows become 7, and the totals go from row 4 to row 6.
    PasteText(grid, 1, 3, "a\tb\nc\td\ne\tf\n");
    ASSERT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(Row(3)[1], "a");
    // An added row gets its number in column 0, and the columns that the paste does not reach are
    // empty.
    EXPECT_EQ(Row(4), (std::vector<std::string>{"4", "c", "d", "", "", "", "", ""}));
    EXPECT_EQ(Row(5)[0], "5");
    EXPECT_EQ(Row(5)[1], "e");
    EXPECT_EQ(Row(6), totals) << "the totals row moves down unchanged";
}

TEST_F(Clipboard, PasteClipsAtTheLastColumn) {
    // The four fields would need columns 6 to 9. The table ends at column 7, so "z" and "w" are
    // dropped rather than wrapped or given new columns.
    PasteText(grid, 6, 1, "x\ty\tz\tw");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "11", "12", "13", "14", "15", "x", "y"}));
    EXPECT_EQ(grid.ColCount(), 8);
}

TEST_F(Clipboard, PasteFromTheHeadersStartsAtRowOneColumnOne) {
    // The start moves from (0, 0) to (1, 1) as a whole: "p" goes to column 1, not to the number
    // column, and no field is lost to the headers.
    PasteText(grid, 0, 0, "p\tq\r\nr\ts\r\n");
    EXPECT_EQ(grid.Cell(0, 0), "N");
    EXPECT_EQ(grid.Cell(1, 0), "NameShip");
    EXPECT_EQ(Row(1)[0], "1");
    EXPECT_EQ(Row(1)[1], "p");
    EXPECT_EQ(Row(1)[2], "q");
    EXPECT_EQ(Row(2)[1], "r");
    EXPECT_EQ(grid.RowCount(), 4) << "a trailing line break is not a row";
}

TEST_F(Clipboard, PastedLineBreaksInsideQuotesAndNulsBecomeSpaces) {
    // A spreadsheet cell of two lines; a cell of its own line break would split its saved column,
    // and a NUL would end it.
    using namespace std::string_literals;
    // The s suffix keeps the whole literal; as a plain C string it would end at the NUL, before
    // the "y".
    PasteText(grid, 1, 1, "\"Heavy\r\nCruiser\"\t\"a\nb\rc\"\tx\0y\n"s);
    EXPECT_EQ(Row(1)[1], "Heavy Cruiser");
    EXPECT_EQ(Row(1)[2], "a b c");
    EXPECT_EQ(Row(1)[3], "x y");
    // Row 2 keeps its old text, which shows that the quoted line breaks started no new row.
    EXPECT_EQ(Row(2)[1], "21");
    EXPECT_EQ(grid.RowCount(), 4);
}

// Pasted at (1, 1) into rows 1..3 that hold "11", "12" ...; `cells` are the texts from column 1
// on of each pasted row, in UTF-8.
struct PasteCase {
    const char* name;
    NumberSeparators locale;
    std::string text;
    // Only the cells listed here are compared, so a case may leave out the rest of a row. A row
    // the paste should not touch can be listed with its old text, such as "21".
    std::vector<std::vector<std::string>> cells;
    // Counts characters that became "?", whether Windows-1251 lacks them or the bytes are not
    // UTF-8.
    std::size_t replaced = 0;
    // Tabs and line breaks inside quoted fields also become spaces but are not counted here; bytes
    // such as 0x01, NUL and 0x1F are.
    std::size_t controls = 0;
    std::string message = {};
};

// Must stand before kPasteCases, whose messages are built from it when the program starts. The
// counts 1, 3 and 11 in those messages bring out the three Russian plural forms.
const std::string kWhy = "нет в кодировке Windows-1251, в которой таблица хранит текст";

// As spreadsheets write them: LibreOffice Calc quotes a cell only for a tab, a line break or a
// quote at its start; Excel-style sources quote every cell that holds a quote; Google-style ones
// end lines with CR LF and quote multi-line cells.
// clang-format off
const PasteCase kPasteCases[] = {
    {"decimal_comma_in_russian_locale", kRussian, "Крейсер\t2\t50\t10\t1,5\n",
     {{"Крейсер", "2", "50", "10", "1.5"}}},
    {"comma_stays_in_english_locale", kEnglish, "Крейсер\t2\t50\t1,5\t1,2345\n",
     {{"Крейсер", "2", "50", "1,5", "1,2345"}}},
    {"groups_exponent_and_spaces_around", kRussian,
     "Линкор\t1 000\t1\u00A0234,5\t-2,5E+03\t 7,25 \t6,5\t8,5\n",
     {{"Линкор", "1000", "1234.5", "-2.5E+03", " 7.25 ", "6.5", "8,5"}}},
    {"only_the_number_columns_convert", kRussian, "1,5\t1,5\t1,5\t1,5\t1,5\t1,5\t1,5",
     {{"1,5", "1.5", "1.5", "1.5", "1.5", "1.5", "1,5"}}},
    {"russian_forms", kRussian, "x\t1\u202F234,5\t\u2212,5\t5,\t\u00A012\u00A0\t1.5",
     {{"x", "1234.5", "-.5", "5.", "12", "1.5"}}},
    {"russian_texts_that_stay", kRussian, "x\t1,5,6\t12 34,5\t1 2345\t,\t1,2e",
     {{"x", "1,5,6", "12 34,5", "1 2345", ",", "1,2e"}}},
    {"english_groups", kEnglish, "x\t1,200\t1,234.50\t-1,234,567\t1.5\t1,23",
     {{"x", "1200", "1234.50", "-1234567", "1.5", "1,23"}}},
    {"german_groups_read_as_the_locale_does", kGerman, "x\t1.200\t1.234,5\t1.234.567\t1,5\t1.5",
     {{"x", "1200", "1234.5", "1234567", "1.5", "1.5"}}},
    {"hex_and_words_stay", kGerman, "x\t$1F\tx10\t1.2.3\tabc", {{"x", "$1F", "x10", "1.2.3", "abc"}}},
    {"calc_lone_quote_then_quote_before_tab", kRussian,
     "\"Марат на ремонте\t1\t2\nВаряг см. \"Бой\"\t3\t4\nТень\t5\t6\n",
     {{"\"Марат на ремонте", "1", "2"}, {"Варяг см. \"Бой\"", "3", "4"}, {"Тень", "5", "6"}}},
    {"quote_at_the_start_and_one_later_in_the_row", kRussian, "\"Варяг\t2\tсм. \"Бой\"\n",
     {{"\"Варяг", "2", "см. \"Бой\""}}},
    {"well_quoted_field_over_three_lines", kRussian,
     "\"Буря\t1\t2\nГроза\t3\t4\nТень 5\"\t5\t6\n", {{"Буря 1 2 Гроза 3 4 Тень 5", "5", "6"}, {"21"}}},
    {"quoted_word_at_the_start_of_a_name", kRussian, "\"Буря\" класс 2\t\"x\"\n",
     {{"\"Буря\" класс 2", "x"}}},
    {"lone_quote_inside_a_quoted_text_is_no_quoting", kRussian, "\"a\"b\"\t\"\"\"c\"\"\"\n",
     {{"\"a\"b\"", "\"c\""}}},
    {"excel_quotes_every_quote", kRussian, "\"Буря \"\"2\"\"\"\t\"5\"\"\"\t\"\"\n",
     {{"Буря \"2\"", "5\"", ""}}},
    {"calc_multi_line_cell_with_a_tab", kRussian, "\"Heavy\nCruiser\tII\"\t2\n",
     {{"Heavy Cruiser II", "2"}}},
    {"google_crlf_lines_and_quoted_line_break", kRussian,
     "\"Heavy\r\nCruiser\"\t\"a\tb\"\tz\r\nx\t1\r\n",
     {{"Heavy Cruiser", "a b", "z"}, {"x", "1"}}},
    {"quotes_inside_unquoted_fields", kRussian, "O'Neil\tБуря \"2\"\t5\"\n",
     {{"O'Neil", "Буря \"2\"", "5\""}}},
    {"control_bytes_become_spaces", kRussian, std::string("a\x01" "b\tx\0y\t\"c\x1F\"\n", 13),
     {{"a b", "x y", "c "}}, 0, 3, "При вставке заменены пробелом 3 управляющих знака"},
    {"character_outside_windows_1251", kRussian, "Т-34×2\t1\n", {{"Т-34?2", "1"}},
     1, 0, "При вставке заменён на «?» 1 знак, которого " + kWhy},
    {"three_replaced_and_a_byte_that_is_not_utf8", kRussian, "日本\xFF\x01", {{"??? "}},
     3, 1, "При вставке заменены на «?» 3 знака, которых " + kWhy +
               ". Кроме того, заменён пробелом 1 управляющий знак"},
    {"eleven_replaced", kRussian, "★★★★★★★★★★★", {{"???????????"}},
     11, 0, "При вставке заменено на «?» 11 знаков, которых " + kWhy},
    {"byte_0x98_from_the_own_copy", kRussian, "Ладья\u0098\n", {{"Ладья\u0098"}}},
};
// clang-format on

TEST_F(Clipboard, PasteReadsTextsAsSpreadsheetsWriteThem) {
    for (const PasteCase& test : kPasteCases) {
        SCOPED_TRACE(test.name);
        // GoogleTest calls SetUp once for the whole test, so each case has to restore the cells
        // that the case before it changed.
        SetUp();
        const PasteResult result = PasteText(grid, 1, 1, test.text, test.locale);
        EXPECT_EQ(result.replaced, test.replaced);
        EXPECT_EQ(result.controls, test.controls);
        // With both counts at zero the message is expected to be empty.
        EXPECT_EQ(ReplacedCharactersMessage(result.replaced, result.controls), test.message);
        for (std::size_t r = 0; r < test.cells.size(); ++r) {
            std::vector<std::string> pasted;
            // The cells go back to UTF-8 to compare with the literals, and the indexes shift by
            // one for the header row and the number column.
            for (std::size_t c = 0; c < test.cells[r].size(); ++c)
                pasted.push_back(Cp1251ToUtf8(grid.Cell(int(c) + 1, int(r) + 1)));
            EXPECT_EQ(pasted, test.cells[r]) << "row " << r + 1;
        }
        // No case has more than three rows, so the paste fits rows 1 to 3 and must add none.
        EXPECT_EQ(grid.RowCount(), 4);
    }
}

// The program's numbers reach a spreadsheet in the user's locale as numbers, and come back as
// they were; text columns and texts that are no numbers travel as they stand.
TEST_F(Clipboard, NumbersTravelInTheLocaleBothWays) {
    // Columns 1 and 7 are text and keep "1.5" in each locale. "6.000" has to leave as "6,000" in
    // German, where a point separates groups and would bring it back as 6000.
    const struct {
        const char* name;
        NumberSeparators locale;
        std::string copied; // of row 1, columns 1 to 7
    } cases[] = {
        {"russian", kRussian, "1.5\t2\t50,5\t6,000\t1e3\t.\t1.5\n"},
        {"german", kGerman, "1.5\t2\t50,5\t6,000\t1e3\t.\t1.5\n"},
        {"english", kEnglish, "1.5\t2\t50.5\t6.000\t1e3\t.\t1.5\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        const std::vector<std::string> row = {"1", "1.5", "2", "50.5", "6.000", "1e3", ".", "1.5"};
        for (int c = 1; c < 8; ++c)
            grid.SetCell(c, 1, row[std::size_t(c)]);
        const std::string copied = CopyRange(grid, {1, 1, 7, 1}, test.locale);
        EXPECT_EQ(copied, test.copied);
        // Emptied first, so that a paste that did nothing would fail the comparison. The number in
        // column 0 stays, which is why `row` starts with "1".
        EmptyCells(grid, {1, 1, 7, 1});
        PasteText(grid, 1, 1, copied, test.locale);
        EXPECT_EQ(Row(1), row);
    }
}

// Whatever the text, the paste finds the rows and fields the strict reader finds: no row lost,
// no cell moved into another row.
TEST_F(Clipboard, PasteFindsTheRowsAndFieldsOfAStrictReader) {
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 rng(21);
    // Quotes and tabs are listed more than once to make quoting conflicts frequent. There are no
    // digits, so the number conversion cannot alter a field and the texts compare directly.
    const char alphabet[] = {'"', '"', '"', '\t', '\t', '\n', '\r', 'a', 'b', ' ', '\x01'};
    for (int round = 0; round < 3000; ++round) {
        std::string text(std::size_t(rng() % 24), ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof alphabet];
        SCOPED_TRACE(::testing::PrintToString(text));
        const auto rows = kel::test::StrictRows(text);
        // A new table has one data row. Text with nothing to paste leaves that row, and otherwise
        // the data rows must match the strict reader's rows in number.
        kvStringGrid fresh;
        SetupFleetTable(fresh);
        PasteText(fresh, 1, 1, text, kRussian);
        const bool nothing = kel::test::NothingToPaste(rows);
        ASSERT_EQ(fresh.RowCount() - 1, nothing ? 1 : int(rows.size()));
        for (std::size_t r = 0; r < rows.size() && !nothing; ++r)
            for (int c = 1; c < kFleetColumns; ++c) {
                const std::size_t f = std::size_t(c - 1);
                // A row with fewer fields than the table has columns must leave the remaining
                // cells empty; fields beyond the last column are not looked at.
                ASSERT_EQ(fresh.Cell(c, int(r) + 1), f < rows[r].size() ? rows[r][f] : "")
                    << "row " << r + 1 << " column " << c;
            }
    }
}

TEST_F(Clipboard, EmptyCellsKeepsTheHeadersAndNumbers) {
    // The range covers the header row and the number column, yet only columns 1 and 2 of rows 1
    // and 2 lose their texts.
    EmptyCells(grid, {0, 0, 2, 2});
    EXPECT_EQ(grid.Cell(1, 0), "NameShip");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "", "", "13", "14", "15", "16", "17"}));
    EXPECT_EQ(Row(2)[0], "2");
    EXPECT_EQ(Row(2)[2], "");
    EXPECT_EQ(Row(3)[1], "31");
}
