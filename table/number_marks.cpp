/*
 * Judges the text of an input cell and words the message shown for it. MarkOfCell passes over
 * cells that hold no input number, MarkOfText trims the text and picks the whole-number or the
 * real check, and both checks ask how the user's locale would read it. A mark carries no details:
 * MarkMessage works the hint out again, so it needs the same text and locale that gave the mark.
 */
#include "table/number_marks.h"

#include "common/cp1251.h"
#include "common/messages.h"
#include "common/str.h"
#include "table/fleet_table.h"
#include "table/literals.h"

#include <optional>

namespace kel {

namespace {

// What a paste would make of the text in the user's locale; under a locale with a decimal
// point, also what it would make of a decimal comma, the likeliest slip of all.
std::optional<std::string> LocaleHint(std::string_view trimmed, const NumberSeparators& locale) {
    const std::string utf8 = Cp1251ToUtf8(trimmed);
    std::optional<std::string> hint = FromLocaleForm(utf8, locale);
    // The comma reading is only a fallback: a text the user's own locale accepts keeps that
    // reading.
    if (!hint && locale.decimal == ".")
        hint = FromLocaleForm(utf8, DecimalCommaSeparators());
    return hint;
}

// Looks at the prefix alone, so it tells something only once ParseIntLiteral has accepted the
// text.
bool IsHexForm(std::string_view trimmed) {
    return trimmed.starts_with('$') || trimmed.starts_with('x') || trimmed.starts_with('X') ||
           trimmed.starts_with("0x") || trimmed.starts_with("0X");
}

// Only a locale that does not write its decimal point as '.' can read a number of the table
// as another one.
bool MayReadOtherwise(std::string_view trimmed, const NumberSeparators& locale) {
    return locale.decimal != "." && trimmed.find('.') != std::string_view::npos &&
           FromLocaleForm(Cp1251ToUtf8(trimmed), locale).has_value();
}

NumberMark MarkOfCount(std::string_view trimmed, const NumberSeparators& locale) {
    if (ParseIntLiteral(trimmed))
        return IsHexForm(trimmed) ? NumberMark::kHex : NumberMark::kNone;
    const RealReading real = ReadReal(trimmed);
    // Asked before the real reading is judged, since a text with a point that the locale also
    // accepts would otherwise end as kNotWhole or kNotNumber.
    if (MayReadOtherwise(trimmed, locale))
        return NumberMark::kPointNotGroup;
    if (real.kind == RealReading::kNotReal || !real.hasDigits)
        return LocaleHint(trimmed, locale) ? NumberMark::kLocaleForm : NumberMark::kNotNumber;
    // The bounds differ because -2147483648 still fits 32 bits while 2147483648 does not:
    // "3000000000" is too large, "12.5" goes on to kNotWhole.
    if (real.kind == RealReading::kTooLarge || real.value >= 2147483648.0 ||
        real.value < -2147483648.0)
        return NumberMark::kTooLargeWhole;
    return NumberMark::kNotWhole;
}

NumberMark MarkOfReal(std::string_view trimmed, const NumberSeparators& locale) {
    const RealReading real = ReadReal(trimmed);
    switch (real.kind) {
    case RealReading::kTooLarge:
        return NumberMark::kTooLarge;
    case RealReading::kTooSmall:
        return NumberMark::kTooSmall;
    case RealReading::kValue:
        // A mantissa without digits, such as ".", is a literal worth 0 to ReadRealLiteral, yet it
        // is marked here.
        if (!real.hasDigits)
            return NumberMark::kNotNumber;
        return MayReadOtherwise(trimmed, locale) ? NumberMark::kPointNotGroup : NumberMark::kNone;
    case RealReading::kNotReal:
        break;
    }
    return LocaleHint(trimmed, locale) ? NumberMark::kLocaleForm : NumberMark::kNotNumber;
}

} // namespace

NumberMark MarkOfText(std::string_view text, bool wholeNumbers, const NumberSeparators& locale) {
    const std::string_view trimmed = TrimmedSp(text);
    if (trimmed.empty())
        return NumberMark::kNone; // the calculation fills it with "0"
    return wholeNumbers ? MarkOfCount(trimmed, locale) : MarkOfReal(trimmed, locale);
}

NumberMark MarkOfCell(const kvStringGrid& grid, int col, int row, const NumberSeparators& locale) {
    if (!IsInputNumberColumn(col) || row < 1 || row > LastDataRow(grid))
        return NumberMark::kNone;
    return MarkOfText(grid.Cell(col, row), col == kColCount, locale);
}

std::string MarkMessage(NumberMark mark, std::string_view text, const NumberSeparators& locale) {
    const std::string_view trimmed = TrimmedSp(text);
    switch (mark) {
    case NumberMark::kNone:
        return {};
    case NumberMark::kNotNumber:
        return kMarkNotNumber;
    case NumberMark::kLocaleForm: {
        // The hint is in the table's form, plain ASCII, so it is the same in UTF-8.
        const std::string hint = LocaleHint(trimmed, locale).value_or(std::string());
        // A point in the hint means a decimal separator was converted, as in 1.5; a hint like 1234
        // has only lost its grouping.
        return WithArg(hint.find('.') != std::string::npos ? kMarkDecimalComma : kMarkGrouped,
                       hint);
    }
    case NumberMark::kPointNotGroup:
        return WithArg(kMarkPointNotGroup,
                       FromLocaleForm(Cp1251ToUtf8(trimmed), locale).value_or(std::string()));
    case NumberMark::kNotWhole:
        return kMarkNotWhole;
    case NumberMark::kHex:
        // Shows the signed 32-bit value: "$10" gives 16 and "$FFFFFFFF" gives -1.
        return WithArg(kMarkHex, std::to_string(ParseIntLiteral(trimmed).value_or(0)));
    case NumberMark::kTooSmall:
        return kMarkTooSmall;
    case NumberMark::kTooLarge:
        return kMarkTooLarge;
    case NumberMark::kTooLargeWhole:
        return kMarkTooLargeWhole;
    }
    return {};
}

} // namespace kel
