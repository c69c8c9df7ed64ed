#pragma once
// Every rule about the text of a number the player gives the table: how the table reads it, and
// how a number written in the user's locale (its decimal and group separators) becomes the
// table's form and back. Texts here are UTF-8; the table's own number form is plain ASCII, so it
// is the same in Windows-1251. No Qt.

#include <optional>
#include <string>
#include <string_view>

namespace kel {

// How the user's locale writes numbers, as UTF-8 texts.
struct NumberSeparators {
    std::string decimal = ".";
    std::string group = ",";
};

// The decimal comma of most of Europe, thousands grouped with a space: the slip most likely from
// a user whose own locale writes a point, and the form a typed target speed may take.
const NumberSeparators& DecimalCommaSeparators();

// How the table reads a text as a real number (leading and trailing spaces aside).
struct RealReading {
    enum Kind {
        kNotReal,  // no real literal: counts as 0
        kValue,    // `value`
        kTooSmall, // a number other than 0 that a double cannot hold: counts as 0
        kTooLarge, // beyond a double: the calculation stops with "Floating point overflow"
    };
    Kind kind = kNotReal;
    double value = 0;
    // Whether its digits before any exponent hold a digit at all: ".", "-" and "e5" are literals
    // worth 0 without being numbers anyone types on purpose.
    bool hasDigits = false;
};
// Never throws; a number beyond a double, and a leading digit run beyond it (whatever follows),
// read as kTooLarge, as the calculation meets them.
RealReading ReadReal(std::string_view text);

// Whether the table reads the text as a number: an integer literal (hex included) or a real
// literal, one beyond the range of a double included.
bool ReadsAsNumber(std::string_view text);

// What a number the player pasted or typed in the locale's own form becomes in the table:
// '1 234,5' (ru-RU, the space plain, no-break or narrow no-break), '1.234,5' or '1.200' (de-DE),
// '1,234.50' (en-US), ',5', '5,', U+2212 as the minus sign and no-break spaces around it. The
// decimal separator becomes '.', group separators go, everything else stays as written.
// nullopt when the text stays as it is: it is no number in that form, or the table already
// reads it as a number and the locale writes its decimal point as '.' too (under de-DE '1.200'
// is twelve hundred, so there it changes). Plain spaces around the number stay.
std::optional<std::string> FromLocaleForm(std::string_view text, const NumberSeparators& locale);

// A number of the table in the locale's form, for a spreadsheet in that locale to read: its '.'
// becomes the locale's decimal separator, with no grouping. Any other text, or a number whose
// locale form would not come back as the same text through FromLocaleForm, stays as it is.
std::string ToLocaleForm(std::string_view text, const NumberSeparators& locale);

// A real number typed in the table's grammar, or in the locale's form as a paste converts it.
RealReading ReadRealInLocale(std::string_view text, const NumberSeparators& locale);

} // namespace kel
