#include "table/clipboard.h"

#include "common/cp1251.h"
#include "common/error.h"
#include "common/str.h"
#include "table/commands.h"
#include "table/fleet_table.h"
#include "table/literals.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kel {

namespace {

using Rows = std::vector<std::vector<std::string>>;

bool EndsField(std::string_view text, std::size_t at) {
    return at == text.size() || text[at] == '\t' || text[at] == '\r' || text[at] == '\n';
}

std::string Quoted(const std::string& text) {
    if (text.find_first_of("\t\r\n\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The field opened by the quote at `open`, when it is quoted: its closing quote is one that
// stands before a tab, a line end or the end of the text. Inside, "" is one quote and a lone
// quote is an ordinary character, after which the field can no longer reach over a tab or a
// line end. A quoted text that would hold both a tab and a line break is far likelier rows
// whose first name begins with a quote, so it is not taken as one. Sets `end` past the closing
// quote; each line break inside becomes a space.
std::optional<std::string> QuotedField(std::string_view text, std::size_t open, std::size_t& end) {
    std::string inner;
    bool lone = false, tab = false, lineBreak = false;
    for (std::size_t j = open + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '"') {
            if (EndsField(text, j + 1)) {
                end = j + 1;
                return inner;
            }
            if (text[j + 1] == '"')
                ++j;
            else
                lone = true;
            inner += '"';
        } else if (c == '\t' || c == '\r' || c == '\n') {
            if (c == '\t')
                tab = true;
            else
                lineBreak = true;
            if (lone || (tab && lineBreak))
                return std::nullopt;
            if (c == '\r' && j + 1 < text.size() && text[j + 1] == '\n')
                ++j;
            inner += c == '\t' ? '\t' : ' ';
        } else {
            inner += c;
        }
    }
    return std::nullopt;
}

// Splits tab-separated lines (LF, CR LF or CR) into rows of texts.
Rows SplitRows(std::string_view text) {
    Rows rows(1);
    std::size_t i = 0;
    for (;;) {
        std::optional<std::string> field;
        if (i < text.size() && text[i] == '"') {
            std::size_t end = i;
            field = QuotedField(text, i, end);
            i = end;
        }
        if (!field) {
            const std::size_t end = std::min(text.find_first_of("\t\r\n", i), text.size());
            field = std::string(text.substr(i, end - i));
            i = end;
        }
        rows.back().push_back(std::move(*field));
        if (i == text.size())
            break;
        if (text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        // The line break that ends the last line does not start another row.
        if (++i == text.size())
            break;
        rows.emplace_back();
    }
    return rows;
}

std::size_t DigitsFrom(std::string_view s, std::size_t at) {
    std::size_t end = at;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
        ++end;
    return end - at;
}

// The length of the group separator at `at`, 0 when there is none. A locale whose separator is
// a no-break space is written with a plain space just as often.
std::size_t GroupSeparatorAt(std::string_view s, std::size_t at, const NumberSeparators& seps) {
    const std::string_view rest = s.substr(at);
    if (!seps.group.empty() && seps.group != seps.decimal && rest.starts_with(seps.group))
        return seps.group.size();
    const bool noBreakSpace = seps.group == "\u00A0" || seps.group == "\u202F";
    return noBreakSpace && rest.starts_with(' ') ? 1 : 0;
}

bool ReadsAsNumber(std::string_view text) {
    try {
        return ParseIntLiteral(text) || ParseRealLiteral(text);
    } catch (const Error&) {
        return true; // a real literal beyond the range of a double
    }
}

int LastDataRow(const kvStringGrid& grid) {
    return grid.RowCount() - 1 - (LastRowIsTotals(grid) ? 1 : 0);
}

} // namespace

std::optional<std::string> WithDecimalPoint(std::string_view text, const NumberSeparators& seps) {
    if (seps.decimal.empty() || seps.decimal == ".")
        return std::nullopt;
    const std::string_view number = TrimmedSp(text);
    if (number.empty())
        return std::nullopt;
    const std::size_t first = static_cast<std::size_t>(number.data() - text.data());
    std::string out(text.substr(0, first));
    std::size_t at = 0;
    if (number.starts_with('+') || number.starts_with('-'))
        out += number[at++];
    std::size_t run = DigitsFrom(number, at);
    if (run == 0)
        return std::nullopt;
    const std::size_t firstGroup = run;
    bool grouped = false;
    for (;;) {
        out += number.substr(at, run);
        at += run;
        const std::size_t sep = GroupSeparatorAt(number, at, seps);
        if (sep == 0)
            break;
        run = DigitsFrom(number, at + sep);
        if (firstGroup > 3 || run != 3)
            return std::nullopt;
        at += sep;
        grouped = true;
    }
    const bool decimal = number.substr(at).starts_with(seps.decimal);
    if (decimal) {
        at += seps.decimal.size();
        run = DigitsFrom(number, at);
        if (run == 0)
            return std::nullopt;
        out += '.';
        out += number.substr(at, run);
        at += run;
    }
    if (at < number.size() && (number[at] == 'E' || number[at] == 'e')) {
        const std::size_t mark = at++;
        if (at < number.size() && (number[at] == '+' || number[at] == '-'))
            ++at;
        run = DigitsFrom(number, at);
        if (run == 0)
            return std::nullopt;
        at += run;
        out += number.substr(mark, at - mark);
    }
    // A text with group separators only may already be a number: '1.234' where "." groups.
    if (at != number.size() || (!decimal && (!grouped || ReadsAsNumber(number))))
        return std::nullopt;
    return out + std::string(text.substr(first + number.size()));
}

std::string CopyRange(const kvStringGrid& grid, CellRange range) {
    std::string text;
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int col = range.left; col <= range.right; ++col) {
            if (col > range.left)
                text += '\t';
            text += Quoted(Cp1251ToUtf8(grid.Cell(col, row)));
        }
        text += '\n';
    }
    return text;
}

std::size_t PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8,
                      const NumberSeparators& separators) {
    const Rows rows = SplitRows(utf8);
    if (rows.size() == 1 && rows.front().size() == 1 && rows.front().front().empty())
        return 0;
    col = std::max(col, StringGrid::FixedCols);
    row = std::max(row, StringGrid::FixedRows);
    const long long lastNeeded =
        static_cast<long long>(row) + static_cast<long long>(rows.size()) - 1;
    while (LastDataRow(grid) < lastNeeded && grid.RowCount() < kMaxRowCount)
        AddRow(grid);
    std::size_t replaced = 0;
    for (std::size_t r = 0; r < rows.size() && row + int(r) <= LastDataRow(grid); ++r) {
        for (std::size_t c = 0; c < rows[r].size() && col + int(c) < grid.ColCount(); ++c) {
            std::string pasted = rows[r][c];
            // A NUL byte would end the cell's saved column file early.
            std::replace(pasted.begin(), pasted.end(), '\0', ' ');
            if (IsInputNumberColumn(col + int(c)))
                pasted = PastedNumberText(pasted, separators);
            const Cp1251Text text = Utf8ToCp1251Replacing(pasted);
            replaced += text.replaced;
            grid.SetCell(col + int(c), row + int(r), text.bytes);
        }
    }
    return replaced;
}

std::string PastedNumberText(std::string_view utf8, const NumberSeparators& separators) {
    return WithDecimalPoint(utf8, separators).value_or(std::string(utf8));
}

void EmptyCells(kvStringGrid& grid, CellRange range) {
    for (int row = std::max(range.top, StringGrid::FixedRows); row <= range.bottom; ++row)
        for (int col = std::max(range.left, StringGrid::FixedCols); col <= range.right; ++col)
            grid.SetCell(col, row, std::string());
}

} // namespace kel
