#include "table/clipboard.h"

#include "common/cp1251.h"
#include "table/commands.h"
#include "table/fleet_table.h"

#include <algorithm>
#include <optional>
#include <vector>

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
    // Unquoted and printable ASCII only: the cell's text as it stands, in Windows-1251 too. Most
    // cells of a paste are.
    bool plain = false;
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
            // By hand: find_first_of asks memchr about each character in turn.
            bool odd = false;
            for (; at_ < text_.size(); ++at_) {
                const auto c = static_cast<unsigned char>(text_[at_]);
                if (c == '\t' || c == '\r' || c == '\n')
                    break;
                odd |= c < 0x20 || c >= 0x80;
            }
            field.plain = !odd;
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

    // The rows from here to the end. Without a quote, each line end ends a row and no field needs
    // reading; with one, the fields are read, as a quoted field may hold line ends.
    long long RowsLeft() const {
        const std::string_view rest = text_.substr(at_);
        if (done_)
            return 0;
        if (rest.find('"') != std::string_view::npos) {
            long long rows = 0;
            for (FieldReader reader = *this; !reader.Done();)
                rows += reader.Next().endsRow ? 1 : 0;
            return rows;
        }
        const auto lf = std::count(rest.begin(), rest.end(), '\n');
        long long rows = lf;
        if (rest.find('\r') != std::string_view::npos)
            for (std::size_t i = 0; i < rest.size(); ++i)
                rows += rest[i] == '\r' && (i + 1 == rest.size() || rest[i + 1] != '\n') ? 1 : 0;
        return rows + (IsLineEnd(rest.back()) ? 0 : 1);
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
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || c == '\r' || c == '\n' || c == '"'; })) {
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
        return PastedNumberText(text, locale);
    return text;
}

bool IsCellRange(std::string_view utf8) {
    FieldReader reader(utf8);
    reader.Next();
    return !reader.Done();
}

namespace {

// The pasted cells of each column, gathered into runs of consecutive rows and written a run at a
// time: the table and its observers then hear of a run once, not of each cell.
class ColumnRuns {
  public:
    ColumnRuns(kvStringGrid& grid, int firstCol)
        : grid_(grid), firstCol_(firstCol),
          runs_(std::size_t(std::max(grid.ColCount() - firstCol, 0))) {}
    ~ColumnRuns() { FlushAll(); }
    ColumnRuns(const ColumnRuns&) = delete;
    ColumnRuns& operator=(const ColumnRuns&) = delete;

    bool Holds(int col) const { return col >= firstCol_ && col < firstCol_ + int(runs_.size()); }
    // Cell (col, row), col held; a run that does not reach the row above is written first.
    void Add(int col, int row, std::string_view text) {
        Run& run = runs_[std::size_t(col - firstCol_)];
        if (run.texts.Count() > 0 && run.firstRow + run.texts.Count() != row)
            Flush(col);
        if (run.texts.Count() == 0)
            run.firstRow = row;
        run.texts.Add(text);
        if (run.texts.Count() >= kRunRows)
            Flush(col);
    }
    void FlushAll() {
        for (int col = firstCol_; col < firstCol_ + int(runs_.size()); ++col)
            Flush(col);
    }

  private:
    // Rows gathered before a run is written: the run's texts stay in the cache.
    static constexpr int kRunRows = 4096;
    struct Run {
        int firstRow = 0;
        ColumnTexts texts;
    };
    void Flush(int col) {
        Run& run = runs_[std::size_t(col - firstCol_)];
        if (run.texts.Count() == 0)
            return;
        grid_.SetCells(col, run.firstRow, run.texts);
        run.texts.Clear();
    }

    kvStringGrid& grid_;
    const int firstCol_;
    std::vector<Run> runs_;
};

} // namespace

PasteResult PasteText(kvStringGrid& grid, int col, int row, std::string_view utf8,
                      const NumberSeparators& locale) {
    PasteResult result;
    FieldReader reader(utf8);
    {
        // An empty text, or one line break: nothing to paste.
        FieldReader probe = reader;
        const Field first = probe.Next();
        if (probe.Done() && first.raw.empty() && !first.quoted)
            return result;
    }
    col = std::max(col, StringGrid::FixedCols);
    row = std::max(row, StringGrid::FixedRows);
    int lastRow = LastDataRow(grid);
    ColumnRuns runs(grid, col);
    std::string text, bytes;
    int r = row, c = col;
    while (!reader.Done()) {
        if (r > lastRow) {
            // At the start of the first row past the table: the rows left are added at once.
            runs.FlushAll();
            const long long rows = reader.RowsLeft();
            AddRows(grid, static_cast<int>(std::min<long long>(rows, kMaxRowCount)));
            lastRow = LastDataRow(grid);
            if (r > lastRow)
                break; // the table is full
        }
        const Field field = reader.Next();
        if (runs.Holds(c)) {
            std::optional<std::string> number;
            if (field.plain) {
                if (IsNumberColumn(c))
                    number = FromLocaleForm(field.raw, locale);
                runs.Add(c, r, number ? std::string_view(*number) : field.raw);
            } else {
                FieldText(field, text, result.controls);
                if (IsNumberColumn(c))
                    number = FromLocaleForm(text, locale);
                bytes.clear();
                result.replaced += AppendUtf8AsCp1251(number ? *number : text, bytes);
                runs.Add(c, r, bytes);
            }
        }
        ++c;
        if (field.endsRow) {
            ++r;
            c = col;
        }
    }
    return result;
}

std::string PastedNumberText(std::string_view utf8, const NumberSeparators& separators) {
    return FromLocaleForm(utf8, separators).value_or(std::string(utf8));
}

void EmptyCells(kvStringGrid& grid, CellRange range) {
    for (int row = std::max(range.top, StringGrid::FixedRows); row <= range.bottom; ++row)
        for (int col = std::max(range.left, StringGrid::FixedCols); col <= range.right; ++col)
            grid.SetCell(col, row, std::string());
}

} // namespace kel
