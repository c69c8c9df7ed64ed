#include "table/clipboard.h"

#include "common/cp1251.h"
#include "table/commands.h"
#include "table/fleet_table.h"

#include <algorithm>

namespace kel {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

// One field of tab-separated text as it lies in the text, the quotes of a quoted one included.
struct Field {
    std::string_view raw;
    bool quoted = false;
    bool endsRow = false;
};

// The fields of tab-separated lines (LF, CR LF or CR), one after another, without a copy of any.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}
    bool Done() const { return done_; }

    Field Next() {
        Field field;
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '"' && ClosingQuote(start)) {
            field.quoted = true;
        } else {
            at_ = std::min(text_.find_first_of("\t\r\n", start), text_.size());
        }
        field.raw = text_.substr(start, at_ - start);
        if (at_ == text_.size()) {
            field.endsRow = done_ = true;
        } else if (text_[at_] == '\t') {
            ++at_;
        } else {
            field.endsRow = true;
            if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n')
                ++at_;
            // The line break that ends the last line does not start another row.
            done_ = ++at_ == text_.size();
        }
        return field;
    }

  private:
    // Whether the quote at `open` opens a quoted field: every quote after it is doubled up to one
    // that stands before a tab, a line end or the end of the text. Steps past that one.
    bool ClosingQuote(std::size_t open) {
        for (std::size_t q = open + 1;; q += 2) {
            q = text_.find('"', q);
            if (q == std::string_view::npos)
                return false;
            if (q + 1 == text_.size() || text_[q + 1] == '\t' || IsLineEnd(text_[q + 1])) {
                at_ = q + 1;
                return true;
            }
            if (text_[q + 1] != '"')
                return false;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool done_ = false;
};

// The text of a field as a cell holds it, in UTF-8: a quoted field without its quotes, each ""
// one quote, each tab and line break (CR LF as one) a space. Other control characters become
// spaces as well; they are counted.
void FieldText(const Field& field, std::string& out, std::size_t& controls) {
    out.clear();
    if (!field.quoted) {
        out.append(field.raw);
        for (char& c : out)
            if (IsControl(c)) {
                c = ' ';
                ++controls;
            }
        return;
    }
    const std::string_view inner = field.raw.substr(1, field.raw.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '"') {
            out += '"';
            ++i; // the second of the pair
        } else if (c == '\t' || IsLineEnd(c)) {
            if (c == '\r' && i + 1 < inner.size() && inner[i + 1] == '\n')
                ++i;
            out += ' ';
        } else if (IsControl(c)) {
            out += ' ';
            ++controls;
        } else {
            out += c;
        }
    }
}

// The text as a field that pastes back as the same text.
void AppendQuoted(std::string_view text, std::string& out) {
    if (text.find_first_of("\t\r\n\"") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string CopyRange(const kvStringGrid& grid, CellRange range, const NumberSeparators& locale) {
    std::string text, cell;
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int col = range.left; col <= range.right; ++col) {
            if (col > range.left)
                text += '\t';
            cell.clear();
            AppendCp1251AsUtf8(grid.Cell(col, row), cell);
            if (row > 0 && IsNumberColumn(col))
                cell = ToLocaleForm(cell, locale);
            AppendQuoted(cell, text);
        }
        text += '\n';
    }
    return text;
}

std::string PastedCellText(std::string_view utf8, int col, const NumberSeparators& locale) {
    std::string text;
    std::size_t controls = 0;
    FieldText(FieldReader(utf8).Next(), text, controls);
    if (IsNumberColumn(col))
        if (std::optional<std::string> number = FromLocaleForm(text, locale))
            return std::move(*number);
    return text;
}

bool IsCellRange(std::string_view utf8) {
    FieldReader reader(utf8);
    reader.Next();
    return !reader.Done();
}

PasteResult PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8,
                      const NumberSeparators& locale) {
    PasteResult result;
    long long rows = 0, fields = 0;
    for (FieldReader reader(utf8); !reader.Done(); ++fields)
        rows += reader.Next().endsRow ? 1 : 0;
    // An empty text, or one line break: nothing to paste.
    if (fields == 1 && (utf8.empty() || IsLineEnd(utf8.front())))
        return result;
    col = std::max(col, StringGrid::FixedCols);
    row = std::max(row, StringGrid::FixedRows);
    const long long missing = static_cast<long long>(row) + rows - 1 - LastDataRow(grid);
    if (missing > 0)
        AddRows(grid, static_cast<int>(std::min<long long>(missing, kMaxRowCount)));

    const int lastRow = LastDataRow(grid);
    std::string text, bytes;
    int r = row, c = col;
    for (FieldReader reader(utf8); !reader.Done() && r <= lastRow;) {
        const Field field = reader.Next();
        if (c < grid.ColCount()) {
            FieldText(field, text, result.controls);
            if (IsNumberColumn(c))
                if (std::optional<std::string> number = FromLocaleForm(text, locale))
                    text = std::move(*number);
            bytes.clear();
            result.replaced += AppendUtf8AsCp1251(text, bytes);
            grid.SetCell(c, r, bytes);
        }
        ++c;
        if (field.endsRow) {
            ++r;
            c = col;
        }
    }
    return result;
}

void EmptyCells(kvStringGrid& grid, CellRange range) {
    for (int row = std::max(range.top, StringGrid::FixedRows); row <= range.bottom; ++row)
        for (int col = std::max(range.left, StringGrid::FixedCols); col <= range.right; ++col)
            grid.SetCell(col, row, std::string());
}

} // namespace kel
