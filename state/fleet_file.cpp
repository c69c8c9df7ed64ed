#include "state/fleet_file.h"

#include "calc/fleet_speed.h"
#include "common/cp1251.h"
#include "common/error.h"
#include "common/str.h"
#include "state/file_io.h"
#include "table/fleet_table.h"

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace kel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSeparators = ",;\t";

// A number in the locale's form as the table reads it, for the input columns.
std::string LocaleNumber(std::string_view utf8, const NumberSeparators& separators) {
    return PastedNumberText(utf8, separators);
}

void AppendField(std::string& out, std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// NUL and the control bytes no text file holds; TAB, LF, VT, FF, CR and the old end-of-file
// mark 1A are text.
bool IsBinaryByte(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A;
}

void CheckText(std::string_view text, const std::string& path) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            lineStart = i + 1;
            continue;
        }
        if (IsBinaryByte(c))
            throw ErrorWith(kFleetBinary, path);
        if (i - lineStart >= kMaxFleetLineBytes)
            throw ErrorWith(kFleetLongLine, path);
    }
}

// The separator that the first line uses most, outside quoted fields; a comma when it has none.
char SniffSeparator(std::string_view text) {
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\r' || c == '\n'))
            break;
        else if (!quoted)
            if (const auto at = kSeparators.find(c); at != std::string_view::npos)
                ++counts[at];
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return *most == 0 ? ',' : kSeparators[std::size_t(most - counts.begin())];
}

// Splits CSV text into records as spreadsheets write them: fields separated by `sep`, records
// ended by CR LF, LF or CR, a field quoted when it starts with a quote ("" inside is one quote,
// line breaks inside become spaces; what follows the closing quote up to the separator is kept).
// Empty lines are no records.
class CsvReader {
  public:
    CsvReader(std::string_view text, char sep) : text_(text), sep_(sep) {}

    // False at the end of the text.
    bool Next(std::vector<std::string>& fields) {
        fields.clear();
        while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
        if (at_ == text_.size())
            return false;
        for (;;) {
            fields.push_back(Field());
            if (at_ == text_.size())
                return true;
            if (text_[at_] == sep_) {
                ++at_;
                continue;
            }
            // A line end.
            if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n')
                ++at_;
            ++at_;
            return true;
        }
    }

  private:
    bool EndsField(char c) const { return c == sep_ || c == '\r' || c == '\n'; }

    std::string Field() {
        std::string field;
        if (at_ < text_.size() && text_[at_] == '"') {
            for (++at_; at_ < text_.size(); ++at_) {
                const char c = text_[at_];
                if (c == '"') {
                    if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                        field += '"';
                        ++at_;
                        continue;
                    }
                    ++at_;
                    break;
                }
                if (c == '\r' || c == '\n') {
                    if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n')
                        ++at_;
                    field += ' ';
                    continue;
                }
                field += c;
            }
        }
        const std::size_t from = at_;
        while (at_ < text_.size() && !EndsField(text_[at_]))
            ++at_;
        field.append(text_.substr(from, at_ - from));
        return field;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    char sep_;
};

bool SameAsciiNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// The table's header line: every field that is not empty reads as its column's header.
bool IsHeaderLine(const std::vector<std::string>& fields) {
    bool any = false;
    for (std::size_t c = 0; c < fields.size() && c < std::size_t(kFleetColumns); ++c) {
        const std::string_view field = TrimmedSp(fields[c]);
        if (field.empty())
            continue;
        if (!SameAsciiNoCase(field, FleetHeader(int(c))))
            return false;
        any = true;
    }
    return any;
}

} // namespace

std::string FleetCsv(const kvStringGrid& grid) {
    std::string csv;
    csv.reserve(std::size_t(grid.RowCount()) * 64);
    for (int col = 0; col < kFleetColumns; ++col) {
        if (col > 0)
            csv += ',';
        AppendField(csv, FleetHeader(col));
    }
    csv += "\r\n";
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int col = 0; col < grid.ColCount(); ++col) {
            if (col > 0)
                csv += ',';
            const std::string_view cell = grid.Cell(col, row);
            const bool ascii =
                std::all_of(cell.begin(), cell.end(), [](char c) { return (c & 0x80) == 0; });
            AppendField(csv, ascii ? std::string(cell) : Cp1251ToUtf8(cell));
        }
        csv += "\r\n";
    }
    return csv;
}

FleetRows ParseFleetCsv(std::string_view csv, int colCount, const std::string& path,
                        const NumberSeparators& separators) {
    if (csv.starts_with(kBom))
        csv.remove_prefix(kBom.size());
    CheckText(csv, path);
    FleetRows fleet;
    fleet.columns.resize(std::size_t(std::max(colCount, 0)));
    CsvReader reader(csv, SniffSeparator(csv));
    std::vector<std::string> fields;
    bool first = true;
    while (reader.Next(fields)) {
        if (std::exchange(first, false) && IsHeaderLine(fields))
            continue;
        if (fleet.rows >= kMaxRowCount - 1)
            throw ErrorWith(kFleetTooManyRows, path);
        for (int col = 0; col < colCount; ++col) {
            std::string utf8 = std::size_t(col) < fields.size() ? std::move(fields[col]) : "";
            if (IsInputNumberColumn(col))
                utf8 = LocaleNumber(utf8, separators);
            Cp1251Text text = Utf8ToCp1251Replacing(utf8);
            fleet.replaced += text.replaced;
            fleet.columns[std::size_t(col)].Add(text.bytes);
        }
        ++fleet.rows;
    }
    return fleet;
}

FleetRows ReadFleetFile(const std::string& path, int colCount, const NumberSeparators& separators) {
    int error = 0;
    std::optional<InputFile> file = InputFile::Open(path, error);
    if (!file)
        throw ErrorWith(error == ENOENT   ? kFleetMissing
                        : error == EINVAL ? kFleetNotFile
                                          : kFleetUnreadable,
                        path);
    if (file->Size() > kMaxFleetFileBytes)
        throw ErrorWith(kFleetTooLarge, path);
    std::string bytes(file->Size(), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= kMaxFleetFileBytes)
                throw ErrorWith(kFleetTooLarge, path);
            bytes.resize(std::min(bytes.size() * 2 + 4096, kMaxFleetFileBytes + 1));
        }
        const long n = file->Read(bytes.data() + used, bytes.size() - used);
        if (n < 0)
            throw ErrorWith(kFleetUnreadable, path);
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    bytes.resize(used);
    return ParseFleetCsv(bytes, colCount, path, separators);
}

void PutFleet(kvStringGrid& grid, FleetRows fleet, std::string& speedText) {
    const int rows = std::max(fleet.rows, 1);
    const bool totals =
        fleet.rows > 0 && grid.ColCount() > kColN &&
        TrimmedSp(fleet.columns[kColN].Text(fleet.rows - 1)) == std::string_view(kTotalsMark);
    grid.SetRowCount(rows + 1);
    for (int col = 0; col < grid.ColCount(); ++col) {
        ColumnTexts texts;
        texts.Reserve(0, rows + 1);
        texts.Add(grid.Cell(col, 0));
        if (col == kColN) {
            for (int row = 1; row <= rows; ++row)
                texts.Add(totals && row == rows ? kTotalsMark : std::to_string(row));
        } else if (std::size_t(col) < fleet.columns.size()) {
            const ColumnTexts& from = fleet.columns[std::size_t(col)];
            for (int row = 0; row < fleet.rows; ++row)
                texts.Add(from.Text(row));
        }
        grid.SetColumn(col, std::move(texts));
    }
    grid.SetRow(1);
    speedText = totals && fleet.columns.size() > std::size_t(kColSpeed)
                    ? std::string(TrimmedSp(fleet.columns[kColSpeed].Text(fleet.rows - 1)))
                    : kNoSpeed;
}

void WriteFleetFile(const std::string& path, const kvStringGrid& grid) {
    const std::string failure = ErrorWith(kFleetNotWritten, path).what();
    StagedFile file(path, failure, failure);
    file.Write(FleetCsv(grid));
    file.Finish();
    file.Sync();
    if (InjectedFault(FileStep::Rename, path) != 0 ||
        std::rename(file.Temp().c_str(), file.Target().c_str()) != 0)
        throw Error(failure);
    file.Release();
    SyncDirectory(DirectoryOf(file.Target()));
}

} // namespace kel
