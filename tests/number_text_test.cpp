/*
 * Tests how text becomes a number: by the table's own grammar, by a locale's, and through the
 * round trip of a copy and a paste. Fixed examples pin the reading rules; then random texts go
 * through ToLocaleForm and back through FromLocaleForm.
 */
#include "table/number_text.h"
#include "test_support/locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kel;
using kel::test::kEnglish;
using kel::test::kGerman;
using kel::test::kRussian;

namespace {

const NumberSeparators kSwiss{".", "\u2019"};

} // namespace

TEST(NumberText, ReadsRealsAsTheCalculationDoes) {
    using R = RealReading;
    // hasDigits tells a lone sign, which reads as 0, from a written zero such as 0.000. It is
    // compared only for texts that read as a real.
    const struct {
        const char* text;
        R::Kind kind;
        double value;
        bool hasDigits;
    } cases[] = {
        {" 2.5e1 ", R::kValue, 25, true},  {"-", R::kValue, 0, false},
        {"e5", R::kValue, 0, false},       {"0.000", R::kValue, 0, true},
        {"1e-400", R::kTooSmall, 0, true}, {"1e400", R::kTooLarge, 0, true},
        {"1,5", R::kNotReal, 0, false},    {"$1F", R::kNotReal, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const RealReading reading = ReadReal(c.text);
        EXPECT_EQ(reading.kind, c.kind);
        EXPECT_EQ(reading.value, c.value);
        if (c.kind != R::kNotReal) {
            EXPECT_EQ(reading.hasDigits, c.hasDigits);
        }
    }
    EXPECT_TRUE(ReadsAsNumber("1e400")) << "a number too large is still a number";
    EXPECT_TRUE(ReadsAsNumber(" $1F "));
    EXPECT_FALSE(ReadsAsNumber("1,5"));
}

// A target speed or a number of a fleet file typed in the table's grammar or in the locale's.
TEST(NumberText, ReadsRealsInTheLocale) {
    EXPECT_EQ(ReadRealInLocale("12,5", kRussian).value, 12.5);
    EXPECT_EQ(ReadRealInLocale("12.5", kRussian).value, 12.5);
    // The locale's grouping wins where both grammars could read the text: the table's grammar
    // alone would give 1.2.
    EXPECT_EQ(ReadRealInLocale("1.200", kGerman).value, 1200);
    EXPECT_EQ(ReadRealInLocale("1\u2019200.5", kSwiss).value, 1200.5);
    EXPECT_EQ(ReadRealInLocale("\u22121,5e3", kRussian).value, -1500);
    EXPECT_EQ(ReadRealInLocale("12,5", kEnglish).kind, RealReading::kNotReal);
}

// Every text a paste leaves (one it would not convert again) that the copy writes in the locale's
// form comes back through the paste's reading as the very same text.
TEST(NumberText, LocaleFormComesBackAsTheSameText) {
    // The fixed seed draws the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    const char alphabet[] = "0123456789.,-+eE $x";
    for (const NumberSeparators& locale : {kRussian, kGerman, kEnglish, kSwiss}) {
        SCOPED_TRACE(locale.decimal + locale.group);
        for (int round = 0; round < 20000; ++round) {
            // Lengths run from 1 to 8; the - 1 below keeps the alphabet's closing NUL out of the
            // draw.
            std::string text(std::size_t(rng() % 8 + 1), ' ');
            for (char& c : text)
                c = alphabet[rng() % (sizeof alphabet - 1)];
            if (FromLocaleForm(text, locale))
                continue;
            const std::string local = ToLocaleForm(text, locale);
            // Where the paste finds nothing to convert, value_or keeps the copied text, which must
            // then equal the original.
            ASSERT_EQ(FromLocaleForm(local, locale).value_or(local), text) << local;
            if (local != text) {
                ASSERT_TRUE(ReadsAsNumber(text)) << text;
                ASSERT_EQ(ReadRealInLocale(local, locale).value, ReadReal(text).value) << text;
            }
        }
    }
}
