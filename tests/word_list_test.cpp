/*
 * Checks splitting text into delimited words, trimming by a delimiter set, and turning a column
 * list into a set that decides which grid header cells are highlighted. The tables pair each input
 * with its expected result, and SCOPED_TRACE names the failing row.
 */
#include "table/kv_string_grid.h"
#include "table/word_list.h"

#include <gtest/gtest.h>

using namespace kel;

// Positions are 1-based and count from the trimmed text: " ;a;;b; " becomes "a;;b", so word 2 is
// at 4, not 6. Failures give position 0 and an empty word, with code 99 for too few words and 100
// when only delimiters were present.
TEST(ExtractWord, CodesAndPositions) {
    struct Case {
        const char* name;
        std::string text;
        std::uint8_t n;
        int code, pos;
        std::string word;
    } cases[] = {
        {"second_word_across_empty_runs", " ;a;;b; ", 2, 0, 4, "b"},
        {"too_few_words", " ;a;;b; ", 3, 99, 0, ""},
        {"nothing_left", "  ;; ", 1, 100, 0, ""},
        {"word_zero_is_the_cleaned_text", " ;a;;b; ", 0, 0, 0, "a;;b"},
        {"first_word", "2 3 4", 1, 0, 1, "2"},
        {"tab_separates", "7\t8", 2, 0, 3, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting values that no case expects, so an output left unwritten fails.
        int pos = -1, code = -1;
        std::string word = "old";
        ExtractWord(ListDelims(), c.text, c.n, pos, word, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(word, c.word);
    }
}

TEST(SetTrims, TrimOnlyMembers) {
    // The inner '|' survives because trimming stops at the first non-member.
    std::string s = ";, a|b :\t";
    TrimRightSet(ListDelims(), s);
    EXPECT_EQ(s, ";, a|b");
    TrimLeftSet(ListDelims(), s);
    EXPECT_EQ(s, "a|b");
    s = "|x|";
    TrimSet(ListDelims(), s);
    EXPECT_EQ(s, "x");
}

TEST(GetWord, EmptyTextHasNoWords) {
    std::string word = "old";
    EXPECT_FALSE(GetWord(ListDelims(), "   ", 1, word));
    EXPECT_EQ(word, "");
    EXPECT_TRUE(GetWord(ListDelims(), " a b ", 2, word));
    EXPECT_EQ(word, "b");
}

TEST(ParseColList, Members) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> members;
    } cases[] = {
        {"numeric_columns", "2 3 4 5 6", {2, 3, 4, 5, 6}},
        {"empty", "", {}},
        {"out_of_range_and_junk_skipped", "1,,300;x;7", {1, 7}},
        {"negative_skipped", "-1", {}},
        {"above_255_skipped", "256 255", {255}},
        {"hex", "$FF", {255}},
        {"negative_hex_is_not_a_literal", "-$1", {}},
        {"tab_separates", "3\t4", {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColSet expected;
        for (int m : c.members)
            expected.Include(m);
        EXPECT_EQ(ParseColList(c.text), expected);
    }
}

// The only number is word 300, past the 255 a one-byte index can reach, so the set stays empty.
TEST(ParseColList, StopsAfterTheLastOneByteWordNumber) {
    std::string list;
    for (int i = 0; i < 300; ++i)
        list += (i == 299 ? "9 " : "x ");
    EXPECT_TRUE(ParseColList(list).Empty());
}

TEST(SortHighlight, OnlyListedHeaderCells) {
    kvStringGrid grid;
    EXPECT_FALSE(grid.IsSortHighlighted(1, 0));
    grid.SetColsForSort("  1;x;$2  ");
    EXPECT_TRUE(grid.IsSortHighlighted(1, 0));
    EXPECT_TRUE(grid.IsSortHighlighted(2, 0));
    EXPECT_FALSE(grid.IsSortHighlighted(0, 0));
    EXPECT_FALSE(grid.IsSortHighlighted(1, 1));
    // The text is kept verbatim, outer blanks included, until TrimColsForSort.
    EXPECT_EQ(grid.ColsForSort(), "  1;x;$2  ");
    grid.TrimColsForSort();
    EXPECT_EQ(grid.ColsForSort(), "1;x;$2");
}
