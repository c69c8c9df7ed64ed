#include "table/number_marks.h"

#include "common/error.h"
#include "common/str.h"
#include "table/fleet_table.h"
#include "table/literals.h"

#include <optional>

namespace kel {

namespace {

// The text with its one decimal comma as a point; nullopt when it holds no comma, more than one,
// or a point as well.
std::optional<std::string> WithPoint(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos)
        return std::nullopt;
    std::string pointed(text);
    pointed[comma] = '.';
    return pointed;
}

bool ReadsAsReal(std::string_view text) {
    try {
        return ParseRealLiteral(text).has_value();
    } catch (const Error&) {
        return false;
    }
}

} // namespace

NumberMark MarkOfText(std::string_view text, bool wholeNumbers) {
    const std::string_view trimmed = TrimmedSp(text);
    if (trimmed.empty())
        return NumberMark::kNone; // the calculation fills it with "0"
    const std::optional<std::string> pointed = WithPoint(trimmed);
    if (wholeNumbers) {
        if (ParseIntLiteral(trimmed))
            return NumberMark::kNone;
        // A real literal without any digit ("-", ".") is worth 0 but is no number to a Count.
        const bool number = trimmed.find_first_of("0123456789") != std::string_view::npos &&
                            (ReadsAsReal(trimmed) || (pointed && ReadsAsReal(*pointed)));
        return number ? NumberMark::kNotWhole : NumberMark::kNotNumber;
    }
    try {
        if (ParseRealLiteral(trimmed))
            return NumberMark::kNone;
    } catch (const Error&) {
        return NumberMark::kTooLarge;
    }
    return pointed && ReadsAsReal(*pointed) ? NumberMark::kDecimalComma : NumberMark::kNotNumber;
}

NumberMark MarkOfCell(const kvStringGrid& grid, int col, int row) {
    if (!IsInputNumberColumn(col) || row < 1 || row >= grid.RowCount() ||
        (row == grid.RowCount() - 1 && LastRowIsTotals(grid)))
        return NumberMark::kNone;
    return MarkOfText(grid.Cell(col, row), col == kColCount);
}

std::string MarkMessage(NumberMark mark, std::string_view text) {
    switch (mark) {
    case NumberMark::kNone:
        return {};
    case NumberMark::kNotNumber:
        return kMarkNotNumber;
    case NumberMark::kDecimalComma:
        // The pointed text is a real literal, plain ASCII, so it is the same in UTF-8.
        return WithArg(kMarkDecimalComma, WithPoint(TrimmedSp(text)).value_or(std::string()));
    case NumberMark::kNotWhole:
        return kMarkNotWhole;
    case NumberMark::kTooLarge:
        return kMarkTooLarge;
    }
    return {};
}

} // namespace kel
