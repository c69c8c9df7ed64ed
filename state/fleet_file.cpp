#include "state/fleet_file.h"

#include "calc/fleet_speed.h"
#include "common/cp1251.h"
#include "common/error.h"
#include "common/str.h"
#include "state/file_commit.h"
#include "state/input_file.h"
#include "table/fleet_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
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
constexpr std::uint64_t kTopBits = kEveryByte * 0x80;

// The top bit of the first byte of `word` that is `byte`; bits above it may be set too.
constexpr std::uint64_t FirstBytesOf(std::uint64_t word, unsigned char byte) {
    const std::uint64_t v = word ^ (kEveryByte * byte);
    return (v - kEveryByte) & ~v & kTopBits;
}

bool IsAscii(std::string_view text) {
    unsigned char bits = 0;
    for (const char c : text)
        bits |= static_cast<unsigned char>(c);
    return (bits & 0x80) == 0;
}

std::size_t Count(std::string_view text, char c) {
    std::size_t count = 0;
    for (auto at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1))
        ++count;
    return count;
}

// True when every stretch of half the longest line, from the start of the text on, holds a line
// end: a longer line would hold a whole stretch.
bool LinesAreShort(std::string_view text) {
    constexpr std::size_t kStretch = kMaxFleetLineBytes / 2;
    for (std::size_t at = 0; text.size() - at >= kStretch; at += kStretch) {
        const std::string_view stretch = text.substr(at, kStretch);
        if (stretch.find('\n') == std::string_view::npos &&
            stretch.find('\r') == std::string_view::npos)
            return false;
    }
    return true;
}

// What CheckText looks for in each byte: 1 a line end, 2 the NUL of a binary file. Other control
// bytes are text: a cell restored from a column file may hold them, and its fleet file must open.
constexpr std::array<unsigned char, 256> kByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    kinds[0] = 2;
    kinds['\n'] = kinds['\r'] = 1;
    return kinds;
}();

// Gives the number of line ends. A text without NUL and without a long line, as nearly every one
// is, is told apart by a few searches, and its line ends are then only counted.
std::size_t CheckText(std::string_view text, const std::string& path) {
    if (text.find('\0') == std::string_view::npos && LinesAreShort(text))
        return Count(text, '\n') + Count(text, '\r');
    std::size_t lineStart = 0, lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char kind = kByteKinds[static_cast<unsigned char>(text[i])];
        if (kind == 0)
            continue;
        if (kind == 2)
            throw ErrorWith(kFleetBinary, path);
        if (i - lineStart > kMaxFleetLineBytes)
            throw ErrorWith(kFleetLongLine, path);
        lineStart = i + 1;
        ++lines;
    }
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

struct CsvField {
    std::string_view text;
    bool ascii = true; // no byte of it above 0x7F
};

// Splits CSV text into records as spreadsheets write them: fields separated by `sep`, records
// ended by CR LF, LF or CR, a field quoted when it starts with a quote ("" inside is one quote,
// line breaks inside become spaces; what follows the closing quote up to the separator is kept).
// Empty lines are no records. Fields are views into the text, or into the reader for a quoted
// field, valid until the next record.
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
        std::size_t at = at_;
        for (; text_.size() - at >= 8; at += 8) {
            const std::uint64_t word = Word(text_.data() + at);
            // Only the lowest bit counts: it is the first end.
            const std::uint64_t ends = FirstBytesOf(word, static_cast<unsigned char>(sep_)) |
                                       FirstBytesOf(word, '\n') | FirstBytesOf(word, '\r');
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

// Room for a file's bytes, left unwritten until read() fills it: zeroing it first would touch
// the file's size once more. A large file's room is a mapping of its own, of huge pages where the
// system gives them on request: a fault for each 4 KiB page costs more than reading the page.
class FileBytes {
  public:
    explicit FileBytes(std::size_t size) {
        if (size < kHugePage) {
            small_ = std::make_unique_for_overwrite<char[]>(size);
            data_ = small_.get();
            return;
        }
        mapped_ = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* bytes =
            ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(bytes, mapped_, MADV_HUGEPAGE); // a hint: without it the room is the same
#endif
        data_ = static_cast<char*>(bytes);
    }
    // Only ever moved into, when a file that grew needs more room: the old room goes with
    // `other`.
    FileBytes& operator=(FileBytes&& other) noexcept {
        std::swap(small_, other.small_);
        std::swap(data_, other.data_);
        std::swap(mapped_, other.mapped_);
        return *this;
    }
    ~FileBytes() {
        if (mapped_ != 0)
            ::munmap(data_, mapped_);
    }

    char* Data() const {
        return data_;
    }

  private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    std::unique_ptr<char[]> small_;
    char* data_ = nullptr;
    std::size_t mapped_ = 0; // the size of the mapping, 0 for none
};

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
    std::string cell;   // a converted text, its room used again for the next
    std::string number; // the same for a number in the locale's form
    bool first = true;
    while (reader.Next(fields)) {
        if (std::exchange(first, false) && IsHeaderLine(fields))
            continue;
        if (fleet.rows >= kMaxRowCount - 1)
            throw ErrorWith(kFleetTooManyRows, path);
        // A line of fewer fields leaves the rest of its row empty.
        if (fields.size() < fleet.columns.size())
            fields.resize(fleet.columns.size());
        for (int col = 0; col < colCount; ++col) {
            CsvField& field = fields[std::size_t(col)];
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
                const auto guess =
                    std::size_t(double(bytes) / double(reader.Position()) * double(csv.size()));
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
    std::size_t room = file->Size();
    FileBytes bytes(room);
    std::size_t used = 0;
    for (;;) {
        if (used == room) {
            if (room >= kMaxFleetFileBytes)
                throw ErrorWith(kFleetTooLarge, path);
            // The file grew since it was opened.
            room = std::min(room * 2 + 4096, kMaxFleetFileBytes + 1);
            FileBytes more(room);
            std::copy_n(bytes.Data(), used, more.Data());
            bytes = std::move(more);
        }
        const long n = file->Read(bytes.Data() + used, room - used);
        if (n < 0)
            throw ErrorWith(kFleetUnreadable, path);
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    return ParseFleetCsv(std::string_view(bytes.Data(), used), colCount, path, separators);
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
