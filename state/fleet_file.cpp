#include "state/fleet_file.h"

#include "calc/fleet_speed.h"
#include "common/cp1251.h"
#include "common/error.h"
#include "common/str.h"
#include "state/file_commit.h"
#include "state/input_file.h"
#include "table/fleet_table.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace kel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSeparators = ",;\t";
// The rows read before the columns take their room for the rest of a large file.
constexpr int kSampleRows = 64;

// A cell as a field: quoted when it holds a separator, a quote or a line break, its quotes
// doubled. Every cell of the table passes here, so its bytes are looked at in one pass without
// branches, and only a cell that needs more is looked at again.
void AppendCell(std::string& out, std::string_view cp1251) {
    unsigned char bits = 0;
    bool quote = false;
    for (const char c : cp1251) {
        bits |= static_cast<unsigned char>(c);
        quote |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
    }
    const bool ascii = (bits & 0x80) == 0;
    if (ascii && !quote) {
        out += cp1251;
        return;
    }
    if (!quote) {
        AppendCp1251AsUtf8(cp1251, out);
        return;
    }
    out += '"';
    for (const char c : cp1251) {
        if (c == '"')
            out += '"';
        AppendCp1251AsUtf8(std::string_view(&c, 1), out);
    }
    out += '"';
}

// Eight bytes of the text as one word, the first byte lowest.
std::uint64_t Word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

// The top bit of each byte of `word` that is `byte`, and no other bit.
constexpr std::uint64_t BytesOf(std::uint64_t word, unsigned char byte) {
    const std::uint64_t v = word ^ (kEveryByte * byte);
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// The top bit of each byte that ends a line or stands for a binary file (NUL). Other control
// bytes are text: a cell restored from a column file may hold them, and its fleet file must open.
constexpr std::uint64_t LineEndsOrNuls(std::uint64_t word) {
    return BytesOf(word, '\n') | BytesOf(word, '\r') | BytesOf(word, 0);
}

bool IsAscii(std::string_view text) {
    unsigned char bits = 0;
    for (const char c : text)
        bits |= static_cast<unsigned char>(c);
    return (bits & 0x80) == 0;
}

// Gives the number of line ends. The text is looked at a word at a time, byte by byte only where
// a word holds a line end or a NUL.
std::size_t CheckText(std::string_view text, const std::string& path) {
    std::size_t lineStart = 0, lines = 0;
    const auto stop = [&](std::size_t i) {
        if (text[i] == '\0')
            throw ErrorWith(kFleetBinary, path);
        if (i - lineStart > kMaxFleetLineBytes)
            throw ErrorWith(kFleetLongLine, path);
        lineStart = i + 1;
        ++lines;
    };
    std::size_t at = 0;
    for (; text.size() - at >= 8; at += 8)
        for (std::uint64_t hits = LineEndsOrNuls(Word(text.data() + at)); hits != 0;
             hits &= hits - 1)
            stop(at + std::size_t(std::countr_zero(hits)) / 8);
    for (; at < text.size(); ++at)
        if (text[at] == '\n' || text[at] == '\r' || text[at] == '\0')
            stop(at);
    if (text.size() - lineStart > kMaxFleetLineBytes)
        throw ErrorWith(kFleetLongLine, path);
    return lines;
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
// Empty lines are no records. Fields are views into the text, or into the reader for a quoted
// field, valid until the next record.
struct CsvField {
    std::string_view text;
    bool ascii = true; // no byte of it above 0x7F
};

class CsvReader {
  public:
    CsvReader(std::string_view text, char sep) : text_(text), sep_(sep) {}

    // The bytes read so far.
    std::size_t Position() const { return at_; }

    // False at the end of the text.
    bool Next(std::vector<CsvField>& fields) {
        fields.clear();
        quoted_.clear();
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

    // The first separator or line end from `at_` on, or the end of the text; a word at a time.
    // `high` takes the top bits of the bytes passed over.
    std::size_t FieldEnd(std::uint64_t& high) const {
        constexpr std::uint64_t kTopBits = kEveryByte * 0x80;
        std::size_t at = at_;
        for (; text_.size() - at >= 8; at += 8) {
            const std::uint64_t word = Word(text_.data() + at);
            const std::uint64_t ends = BytesOf(word, static_cast<unsigned char>(sep_)) |
                                       BytesOf(word, '\n') | BytesOf(word, '\r');
            if (ends != 0) {
                const std::uint64_t before = (ends ^ (ends - 1)) >> 1; // the bytes before the end
                high |= word & kTopBits & before;
                return at + std::size_t(std::countr_zero(ends)) / 8;
            }
            high |= word & kTopBits;
        }
        for (; at < text_.size() && !EndsField(text_[at]); ++at)
            high |= static_cast<unsigned char>(text_[at]) & 0x80u;
        return at;
    }

    CsvField Field() {
        const std::size_t from = at_;
        std::uint64_t high = 0;
        if (at_ == text_.size() || text_[at_] != '"') {
            at_ = FieldEnd(high);
            return {text_.substr(from, at_ - from), high == 0};
        }
        std::string& field = quoted_.emplace_back();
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
        const std::size_t rest = at_;
        at_ = FieldEnd(high);
        field.append(text_.substr(rest, at_ - rest));
        return {field, IsAscii(field)};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    char sep_;
    std::deque<std::string> quoted_; // a deque: the views of earlier fields stay valid
};

// The table's header line: every field that is not empty reads as its column's header.
bool IsHeaderLine(const std::vector<CsvField>& fields) {
    bool any = false;
    for (std::size_t c = 0; c < fields.size() && c < std::size_t(kFleetColumns); ++c) {
        const std::string_view field = TrimmedSp(fields[c].text);
        if (field.empty())
            continue;
        if (!EqualAsciiNoCase(field, FleetHeader(int(c))))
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
        AppendCell(csv, FleetHeader(col));
    }
    csv += "\r\n";
    for (int row = 1; row < grid.RowCount(); ++row) {
        const std::size_t lineStart = csv.size();
        for (int col = 0; col < grid.ColCount(); ++col) {
            if (col > 0)
                csv += ',';
            AppendCell(csv, grid.Cell(col, row));
        }
        // A file that its own reader would refuse is not written.
        if (csv.size() - lineStart > kMaxFleetLineBytes)
            throw ErrorWith(kFleetRowTooLong, std::to_string(row));
        csv += "\r\n";
    }
    return csv;
}

FleetRows ParseFleetCsv(std::string_view csv, int colCount, const std::string& path,
                        const NumberSeparators& separators) {
    if (csv.starts_with(kBom))
        csv.remove_prefix(kBom.size());
    // Room for every row at once: a column that grows as it is read copies itself over and
    // over. Lines of quoted line breaks and CR LF pairs make the guess high, never low.
    const std::size_t lines = CheckText(csv, path) + 1;
    const int reserved = int(std::min(lines, std::size_t(kMaxRowCount)));
    FleetRows fleet;
    fleet.columns.resize(std::size_t(std::max(colCount, 0)));
    for (ColumnTexts& column : fleet.columns) {
        column.Reserve(csv.size() / std::size_t(std::max(colCount, 1)), reserved);
        column.Add({}); // the header row's place
    }
    // Where the locale writes a point, numbers need no conversion.
    const bool localeNumbers = separators.decimal != ".";
    CsvReader reader(csv, SniffSeparator(csv));
    std::vector<CsvField> fields;
    std::string cell; // a converted text, its room used again for the next
    bool first = true;
    while (reader.Next(fields)) {
        if (std::exchange(first, false) && IsHeaderLine(fields))
            continue;
        if (fleet.rows >= kMaxRowCount - 1)
            throw ErrorWith(kFleetTooManyRows, path);
        for (int col = 0; col < colCount; ++col) {
            CsvField field = std::size_t(col) < fields.size() ? fields[col] : CsvField();
            std::string number;
            // A number in the locale's form as the table reads it, for the input columns.
            if (localeNumbers && IsInputNumberColumn(col)) {
                field.text = number = PastedNumberText(field.text, separators);
                field.ascii = IsAscii(number);
            }
            ColumnTexts& column = fleet.columns[std::size_t(col)];
            if (field.ascii) {
                column.Add(field.text);
                continue;
            }
            cell.clear();
            fleet.replaced += AppendUtf8AsCp1251(field.text, cell);
            column.Add(cell);
        }
        ++fleet.rows;
        if (fleet.rows == kSampleRows && reader.Position() < csv.size()) {
            // The even share of the bytes guessed above fits few columns: a column of names
            // takes several times a column of counts. The first rows tell each column's share.
            for (ColumnTexts& column : fleet.columns) {
                std::size_t bytes = 0;
                for (int row = 1; row <= fleet.rows; ++row)
                    bytes += column.Text(row).size();
                const std::size_t guess = bytes * csv.size() / reader.Position();
                column.Reserve(guess + guess / 8, reserved);
            }
        }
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
    // Room left unwritten until read() fills it: zeroing it first would touch the whole file's
    // size once more.
    std::size_t room = file->Size();
    auto bytes = std::make_unique_for_overwrite<char[]>(room);
    std::size_t used = 0;
    for (;;) {
        if (used == room) {
            if (room >= kMaxFleetFileBytes)
                throw ErrorWith(kFleetTooLarge, path);
            // The file grew since it was opened.
            room = std::min(room * 2 + 4096, kMaxFleetFileBytes + 1);
            auto more = std::make_unique_for_overwrite<char[]>(room);
            std::copy_n(bytes.get(), used, more.get());
            bytes = std::move(more);
        }
        const long n = file->Read(bytes.get() + used, room - used);
        if (n < 0)
            throw ErrorWith(kFleetUnreadable, path);
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    return ParseFleetCsv(std::string_view(bytes.get(), used), colCount, path, separators);
}

void PutFleet(kvStringGrid& grid, FleetRows fleet, std::string& speedText) {
    const int rows = std::max(fleet.rows, 1);
    const auto last = [&](int col) {
        return std::size_t(col) < fleet.columns.size()
                   ? TrimmedSp(fleet.columns[std::size_t(col)].Text(fleet.rows))
                   : std::string_view();
    };
    const bool totals = fleet.rows > 0 && last(kColN) == std::string_view(kTotalsMark);
    speedText = totals ? std::string(last(kColSpeed)) : kNoSpeed;
    fleet.columns.resize(std::size_t(std::max(grid.ColCount(), 0)));
    // The numbers take the room of the column they replace.
    ColumnTexts& numbers = fleet.columns[kColN];
    numbers.Clear();
    numbers.Reserve(std::size_t(rows) * 6, rows + 1);
    numbers.Add({});
    for (int row = 1; row <= rows; ++row) {
        char text[16];
        const auto end = std::to_chars(text, text + sizeof text, row).ptr;
        numbers.Add(totals && row == rows ? std::string_view(kTotalsMark)
                                          : std::string_view(text, std::size_t(end - text)));
    }
    grid.SetRowCount(rows + 1);
    for (int col = 0; col < grid.ColCount(); ++col) {
        const std::string header(grid.Cell(col, 0));
        grid.SetColumn(col, std::move(fleet.columns[std::size_t(col)]));
        grid.SetCell(col, 0, header);
    }
    grid.SetRow(1);
}

std::size_t OpenFleetFile(const std::string& path, kvStringGrid& grid, std::string& speedText,
                          const NumberSeparators& separators) {
    FleetRows fleet = ReadFleetFile(path, grid.ColCount(), separators);
    const std::size_t replaced = fleet.replaced;
    PutFleet(grid, std::move(fleet), speedText);
    return replaced;
}

void WriteFleetFile(const std::string& path, const kvStringGrid& grid) {
    const std::string csv = FleetCsv(grid);
    try {
        ReplaceFile(path, csv);
    } catch (const Error&) {
        throw ErrorWith(kFleetNotWritten, path);
    }
}

} // namespace kel
