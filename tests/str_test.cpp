/*
 * Pins down the exact results of space trimming, date and time text, message filling and
 * conversion between UTF-8 and Windows-1251. The trims run from one table of cases, so their
 * in-place, assigning and returning forms are held to the same expected texts. The tests share no
 * objects, but the date test sets an environment variable that stays set for whatever runs after
 * it in the process.
 */
#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/error.h"
#include "common/str.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kel;

TEST(SpaceTrims, OnlyCode32IsTrimmed) {
    struct Case {
        const char* name;
        std::string input, both, left, right;
    } cases[] = {
        {"empty", "", "", "", ""},
        {"spaces_only", "   ", "", "", ""},
        {"both_ends", "  a b  ", "a b", "a b  ", "  a b"},
        {"tabs_stay", "\t a \t", "\t a \t", "\t a \t", "\t a \t"},
        {"inner_spaces_stay", "a  b", "a  b", "a  b", "a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.input;
        TrimSp(s);
        EXPECT_EQ(s, c.both);
        s = c.input;
        TrimLeftSp(s);
        EXPECT_EQ(s, c.left);
        s = c.input;
        TrimRightSp(s);
        EXPECT_EQ(s, c.right);
        // Begins with old text to show that the result replaces it rather than being appended.
        std::string dest = "old";
        AssignTrimmed(c.input, dest);
        EXPECT_EQ(dest, c.both);
        EXPECT_EQ(TrimmedSp(c.input), c.both);
        EXPECT_EQ(TrimmedLeftSp(c.input), c.left);
        EXPECT_EQ(TrimmedRightSp(c.input), c.right);
        EXPECT_EQ(IsBlankSp(c.input), c.both.empty());
    }
}

TEST(DateTimeText, ShortDateThenLongTimeUnlessMidnight) {
    // The expected month/day/two-digit-year order is that of the C locale, so this must come
    // before the first DateTimeText call.
    setenv("LC_ALL", "C", 1);
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 19;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(DateTimeText(t), "12/20/26 19:05:03");
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    EXPECT_EQ(DateTimeText(t), "12/20/26");
}

TEST(Messages, ArgumentsTakeThePlacesOfPercentS) {
    EXPECT_STREQ(ErrorWith(kCannotCreateFile, "/tmp/x").what(), "Cannot create file /tmp/x");
    EXPECT_EQ(WithArgs(kNoTextConversion, {"UTF-8", "CP1251"}),
              "No text conversion from UTF-8 to CP1251");
    // One argument for two places: the second %s stays as it is, and so does the %s that the
    // argument brings in.
    EXPECT_EQ(WithArgs("%s and %s", {"a%s"}), "a%s and %s") << "an argument is never a pattern";
    EXPECT_EQ(WithArgs("%s", {"a", "b"}), "a");
}

TEST(Cp1251, RoundTripsCyrillicAndRefusesWhatItCannotHold) {
    const std::string cp1251 = "\xD0\xE0\xF1\xF7\xE5\xF2"; // "Расчет"
    const std::string utf8 = "Расчет";
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
    EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
    EXPECT_EQ(Utf8ToCp1251("日本"), std::nullopt);
    // 0x98 has no character in Windows-1251; it stands for U+0098 both ways.
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\u0098z");
    EXPECT_EQ(Utf8ToCp1251("a\u0098z"), "a\x98z");
}
