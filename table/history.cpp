#include "table/history.h"

#include <algorithm>
#include <string_view>

namespace kel {

namespace {

// A cell's two lengths share one byte while both are below 15, which is nearly every cell of a
// fleet table ("6.000", "0", "-"); a nibble of 15 says that the length follows as a base-128
// number. Any fixed-size record would cost several times the texts themselves.
constexpr unsigned kLongLength = 15;

// The bytes of a cell's length beyond its nibble.
std::size_t LengthBytes(std::size_t length) {
    if (length < kLongLength)
        return 0;
    std::size_t bytes = 1;
    while (length >>= 7)
        ++bytes;
    return bytes;
}

char* WriteLength(char* out, std::size_t length) {
    do {
        const auto low = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        *out++ = static_cast<char>(length ? low | 0x80 : low);
    } while (length);
    return out;
}

std::size_t ReadLength(std::string_view in, std::size_t& pos) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[pos++]);
        length |= std::size_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return length;
    }
}

// The room WriteCell takes.
std::size_t CellBytes(std::size_t before, std::size_t after) {
    return 1 + LengthBytes(before) + LengthBytes(after) + before + after;
}

// Writes the cell at `out` and returns the end of what it wrote.
char* WriteCell(char* out, std::string_view before, std::string_view after) {
    const auto nibble = [](std::size_t length) {
        return unsigned(std::min<std::size_t>(length, kLongLength));
    };
    *out++ = static_cast<char>(nibble(before.size()) << 4 | nibble(after.size()));
    if (before.size() >= kLongLength)
        out = WriteLength(out, before.size());
    if (after.size() >= kLongLength)
        out = WriteLength(out, after.size());
    if (!before.empty())
        out = std::copy(before.begin(), before.end(), out);
    if (!after.empty())
        out = std::copy(after.begin(), after.end(), out);
    return out;
}

// Reads one cell written by WriteCell and moves pos past it.
std::string_view ReadCell(std::string_view in, std::size_t& pos, bool after) {
    const auto head = static_cast<unsigned char>(in[pos++]);
    std::size_t beforeSize = head >> 4;
    std::size_t afterSize = head & 0xF;
    if (beforeSize == kLongLength)
        beforeSize = ReadLength(in, pos);
    if (afterSize == kLongLength)
        afterSize = ReadLength(in, pos);
    const std::size_t start = pos + (after ? beforeSize : 0);
    pos += beforeSize + afterSize;
    return in.substr(start, after ? afterSize : beforeSize);
}

std::size_t HeapBytes(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

// Row marks, 64 to a word. The range [first, end) is within the marks.
constexpr unsigned kMarkBits = 64;

std::uint64_t WordMask(std::size_t first, std::size_t end, std::size_t word) {
    const std::size_t lo = std::max(first, word * kMarkBits) - word * kMarkBits;
    const std::size_t hi = std::min(end, (word + 1) * kMarkBits) - word * kMarkBits;
    const std::uint64_t upTo = hi == kMarkBits ? ~std::uint64_t(0) : (std::uint64_t(1) << hi) - 1;
    return upTo & ~((std::uint64_t(1) << lo) - 1);
}

bool AnyMarked(const std::vector<std::uint64_t>& marks, std::size_t first, std::size_t end) {
    for (std::size_t word = first / kMarkBits; word <= (end - 1) / kMarkBits; ++word)
        if (marks[word] & WordMask(first, end, word))
            return true;
    return false;
}

void Mark(std::vector<std::uint64_t>& marks, std::size_t first, std::size_t end) {
    for (std::size_t word = first / kMarkBits; word <= (end - 1) / kMarkBits; ++word)
        marks[word] |= WordMask(first, end, word);
}

bool Marked(const std::vector<std::uint64_t>& marks, std::size_t row) {
    return marks[row / kMarkBits] >> (row % kMarkBits) & 1;
}

} // namespace

TableHistory::TableHistory(StringGrid& grid, std::string& speedText, std::size_t maxSteps,
                           std::size_t maxBytes)
    : grid_(grid), speedText_(speedText), maxSteps_(std::max<std::size_t>(maxSteps, 1)),
      maxBytes_(maxBytes) {
    grid_.AddObserver(this);
}

TableHistory::~TableHistory() {
    grid_.RemoveObserver(this);
}

void TableHistory::Begin() {
    Commit();
    open_ = true;
    opened_ = Step{};
    opened_.rowsBefore = grid_.RowCount();
    opened_.colBefore = grid_.Col();
    opened_.rowBefore = grid_.Row();
    opened_.speedBefore = speedText_;
    touches_.resize(std::size_t(grid_.ColCount()));
}

void TableHistory::Commit() {
    if (!open_)
        return;
    Step step = Recorded();
    ForgetOpenStep();
    if (step.runs.empty() && step.rowsBefore == step.rowsAfter &&
        step.speedBefore == step.speedAfter)
        return;
    Push(std::move(step));
    Tell(steps_.back(), true);
}

void TableHistory::Cancel() {
    if (!open_)
        return;
    Step step = Recorded();
    ForgetOpenStep();
    Apply(step, false);
}

void TableHistory::Undo() {
    Commit();
    if (!CanUndo())
        return;
    Apply(steps_[--done_], false);
    Tell(steps_[done_], false);
}

void TableHistory::Redo() {
    Commit();
    if (!CanRedo())
        return;
    Apply(steps_[done_++], true);
    Tell(steps_[done_ - 1], true);
}

void TableHistory::Clear() {
    steps_.clear();
    done_ = 0;
    bytes_ = 0;
}

std::size_t TableHistory::Bytes() const {
    std::size_t recording = touches_.capacity() * sizeof(Touches);
    for (const Touches& column : touches_)
        recording += column.runs.capacity() * sizeof(TouchRun) +
                     column.sizes.capacity() * sizeof(column.sizes[0]) + HeapBytes(column.texts) +
                     column.marks.capacity() * sizeof(column.marks[0]);
    return sizeof(*this) + bytes_ + recording;
}

void TableHistory::ChangedOutsideStep() {
    if (!applying_)
        Clear();
}

void TableHistory::CellAboutToChange(int col, int row) {
    if (Recording())
        Touched(col, row);
    else
        ChangedOutsideStep();
}

// Rows of a column at once: the restore, outside any step, forgets the history once; a paste
// inside one is recorded as one run.
void TableHistory::CellsAboutToChange(int col, int firstRow, int count) {
    if (Recording())
        TouchedRun(col, firstRow, count);
    else
        ChangedOutsideStep();
}

void TableHistory::RowCountAboutToChange(int oldCount, int newCount) {
    if (!Recording()) {
        ChangedOutsideStep();
        return;
    }
    // Dropped rows lose their texts now; a row added back later comes back empty.
    for (int row = newCount; row < oldCount; ++row)
        for (int col = 0; col < grid_.ColCount(); ++col)
            if (!grid_.Cell(col, row).empty())
                Touched(col, row);
}

void TableHistory::ColCountAboutToChange(int /*oldCount*/, int /*newCount*/) {
    // Steps know cells by column; none of them fits a table of another width, nor does the
    // record of the open step, which starts again from here.
    Clear();
    if (open_) {
        ForgetOpenStep();
        Begin();
    }
}

TableHistory::Touches& TableHistory::ColumnTouches(int col) {
    if (std::size_t(col) >= touches_.size()) // the columns changed during the step
        touches_.resize(std::size_t(col) + 1);
    return touches_[std::size_t(col)];
}

void TableHistory::MarkRoom(Touches& touches, std::size_t end) const {
    const std::size_t words = (end + kMarkBits - 1) / kMarkBits;
    if (words > touches.marks.size()) // the first touch of the column, or a row added since
        touches.marks.resize(
            std::max({words, (std::size_t(grid_.RowCount()) + kMarkBits - 1) / kMarkBits,
                      2 * touches.marks.size()}));
}

// One cell, as an edit or the calculation changes it: the same as a run of one, with less work.
void TableHistory::Touched(int col, int row) {
    Touches& touches = ColumnTouches(col);
    MarkRoom(touches, std::size_t(row) + 1);
    std::uint64_t& word = touches.marks[std::size_t(row) / kMarkBits];
    const std::uint64_t bit = std::uint64_t(1) << (std::size_t(row) % kMarkBits);
    if (word & bit)
        return;
    word |= bit;
    const std::string_view text = grid_.Texts(col).Text(row);
    TouchRun* last = touches.runs.empty() ? nullptr : &touches.runs.back();
    if (last && last->firstRow + last->count == row)
        ++last->count;
    else
        touches.runs.push_back({row, 1, touches.sizes.size(), touches.texts.size()});
    touches.sizes.push_back(static_cast<std::uint32_t>(text.size()));
    touches.texts += text;
}

void TableHistory::TouchedRun(int col, int firstRow, int count) {
    if (count <= 0 || firstRow < 0)
        return;
    Touches& touches = ColumnTouches(col);
    const std::size_t end = std::size_t(firstRow) + std::size_t(count);
    MarkRoom(touches, end);
    const ColumnTexts& column = grid_.Texts(col);
    // Appends the rows [from, to), none of them recorded yet.
    const auto record = [&](std::size_t from, std::size_t to) {
        Mark(touches.marks, from, to);
        const int first = int(from), n = int(to - from);
        TouchRun* last = touches.runs.empty() ? nullptr : &touches.runs.back();
        if (last && last->firstRow + last->count == first)
            last->count += n;
        else
            touches.runs.push_back({first, n, touches.sizes.size(), touches.texts.size()});
        const std::size_t cell = touches.sizes.size();
        touches.sizes.resize(cell + std::size_t(n));
        std::size_t bytes = 0;
        for (int i = 0; i < n; ++i) {
            const std::size_t size = column.Text(first + i).size();
            touches.sizes[cell + std::size_t(i)] = static_cast<std::uint32_t>(size);
            bytes += size;
        }
        // Room at once, growing as appending would.
        std::string& texts = touches.texts;
        if (texts.size() + bytes > texts.capacity())
            texts.reserve(std::max(texts.size() + bytes, 2 * texts.capacity()));
        for (int i = 0; i < n; ++i)
            texts += column.Text(first + i);
    };
    if (!AnyMarked(touches.marks, std::size_t(firstRow), end)) {
        record(std::size_t(firstRow), end);
        return;
    }
    // Rows recorded before keep their first old text.
    for (std::size_t row = std::size_t(firstRow); row < end;) {
        while (row < end && Marked(touches.marks, row))
            ++row;
        const std::size_t from = row;
        while (row < end && !Marked(touches.marks, row))
            ++row;
        if (from < row)
            record(from, row);
    }
}

void TableHistory::ForgetOpenStep() {
    open_ = false;
    // Assigning {} would keep the capacity.
    touches_ = std::vector<Touches>();
}

TableHistory::Step TableHistory::Recorded() {
    Step step = std::move(opened_);
    step.rowsAfter = grid_.RowCount();
    step.colAfter = grid_.Col();
    step.rowAfter = grid_.Row();
    step.speedAfter = speedText_;
    const auto byRow = [](const TouchRun& a, const TouchRun& b) { return a.firstRow < b.firstRow; };
    // The room the texts can take, asked for at once: a step of a paste holds megabytes, and
    // growing them step by step would copy them over and over.
    std::size_t room = 0;
    for (std::size_t col = 0; col < touches_.size(); ++col) {
        Touches& touches = touches_[col];
        if (!std::is_sorted(touches.runs.begin(), touches.runs.end(), byRow))
            std::sort(touches.runs.begin(), touches.runs.end(), byRow);
        const ColumnTexts& column = grid_.Texts(int(col));
        for (const TouchRun& run : touches.runs)
            for (int i = 0; i < run.count; ++i) {
                const int row = run.firstRow + i;
                const std::size_t after = row < step.rowsAfter ? column.Text(row).size() : 0;
                room += CellBytes(touches.sizes[run.cell + std::size_t(i)], after);
            }
    }
    step.texts.reserve(room);
    step.texts.resize(room);
    char* const begin = step.texts.data();
    char* out = begin;
    // By column, then row: the cells a command writes then form a few long runs.
    for (std::size_t col = 0; col < touches_.size(); ++col) {
        const Touches& touches = touches_[col];
        const ColumnTexts& column = grid_.Texts(int(col));
        for (const TouchRun& run : touches.runs) {
            std::size_t offset = run.offset;
            for (int i = 0; i < run.count; ++i) {
                const int row = run.firstRow + i;
                const std::size_t size = touches.sizes[run.cell + std::size_t(i)];
                const std::string_view before(touches.texts.data() + offset, size);
                offset += size;
                const std::string_view after =
                    row < step.rowsAfter ? column.Text(row) : std::string_view();
                if (before == after)
                    continue;
                Run* last = step.runs.empty() ? nullptr : &step.runs.back();
                if (last && last->col == int(col) && last->firstRow + last->count == row)
                    ++last->count;
                else
                    step.runs.push_back({std::int32_t(col), row, 1});
                out = WriteCell(out, before, after);
            }
        }
    }
    step.texts.resize(std::size_t(out - begin));
    step.runs.shrink_to_fit();
    // The room of cells that kept their texts is given back when it is worth a copy.
    if (step.texts.capacity() - step.texts.size() > step.texts.size() / 4)
        step.texts.shrink_to_fit();
    return step;
}

void TableHistory::Push(Step step) {
    while (steps_.size() > done_) {
        bytes_ -= StepBytes(steps_.back());
        steps_.pop_back();
    }
    bytes_ += StepBytes(step);
    steps_.push_back(std::move(step));
    ++done_;
    while (steps_.size() > maxSteps_ || (bytes_ > maxBytes_ && steps_.size() > 1)) {
        bytes_ -= StepBytes(steps_.front());
        steps_.pop_front();
        --done_;
    }
}

void TableHistory::Apply(const Step& step, bool forward) {
    applying_ = true;
    struct Applied {
        bool& applying;
        ~Applied() { applying = false; }
    } applied{applying_};
    const int rows = forward ? step.rowsAfter : step.rowsBefore;
    grid_.SetRowCount(rows);
    std::size_t pos = 0;
    for (const Run& run : step.runs)
        for (int row = run.firstRow; row < run.firstRow + run.count; ++row) {
            const std::string_view text = ReadCell(step.texts, pos, forward);
            if (row < rows)
                grid_.SetCell(run.col, row, text);
        }
    grid_.SetRow(forward ? step.rowAfter : step.rowBefore);
    grid_.SetCol(forward ? step.colAfter : step.colBefore);
    speedText_ = forward ? step.speedAfter : step.speedBefore;
}

// A record: the row count, the current cell, the speed text and the runs of cells with their
// texts, in the direction given; numbers base-128, texts after their lengths.
void TableHistory::Tell(const Step& step, bool forward) const {
    if (!listener_)
        return;
    std::string record;
    const auto number = [&](std::size_t value) {
        char bytes[10];
        record.append(bytes, WriteLength(bytes, value));
    };
    const auto text = [&](std::string_view t) {
        number(t.size());
        record += t;
    };
    number(std::size_t(forward ? step.rowsAfter : step.rowsBefore));
    number(std::size_t(forward ? step.colAfter : step.colBefore));
    number(std::size_t(forward ? step.rowAfter : step.rowBefore));
    text(forward ? step.speedAfter : step.speedBefore);
    number(step.runs.size());
    std::size_t pos = 0;
    for (const Run& run : step.runs) {
        number(std::size_t(run.col));
        number(std::size_t(run.firstRow));
        number(std::size_t(run.count));
        for (int i = 0; i < run.count; ++i)
            text(ReadCell(step.texts, pos, forward));
    }
    listener_(record);
}

namespace {

// Reads a record's number; false past its end or beyond `limit`.
bool ReadNumber(std::string_view in, std::size_t& pos, std::size_t limit, std::size_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= in.size())
            return false;
        const auto byte = static_cast<unsigned char>(in[pos++]);
        out |= std::size_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return out <= limit;
    }
    return false;
}

bool ReadText(std::string_view in, std::size_t& pos, std::string_view& out) {
    std::size_t size = 0;
    if (!ReadNumber(in, pos, in.size() - std::min(pos, in.size()), size) || size > in.size() - pos)
        return false;
    out = in.substr(pos, size);
    pos += size;
    return true;
}

} // namespace

bool ApplyStepRecord(StringGrid& grid, std::string& speedText, std::string_view record) {
    struct Cells {
        std::size_t col, firstRow, count, pos;
    };
    const std::size_t maxRow = kMaxRowCount;
    std::size_t pos = 0, rows = 0, col = 0, row = 0, runCount = 0;
    std::string_view speed;
    if (!ReadNumber(record, pos, maxRow, rows) || rows < 1 ||
        !ReadNumber(record, pos, std::size_t(grid.ColCount()), col) ||
        !ReadNumber(record, pos, maxRow, row) || !ReadText(record, pos, speed) ||
        !ReadNumber(record, pos, record.size(), runCount))
        return false;
    // Read through once before anything changes: a record is applied whole or not at all.
    std::vector<Cells> runs;
    runs.reserve(runCount);
    for (std::size_t i = 0; i < runCount; ++i) {
        Cells run{};
        if (grid.ColCount() == 0 ||
            !ReadNumber(record, pos, std::size_t(grid.ColCount()) - 1, run.col) ||
            !ReadNumber(record, pos, maxRow, run.firstRow) ||
            !ReadNumber(record, pos, maxRow - run.firstRow, run.count))
            return false;
        run.pos = pos;
        std::string_view text;
        for (std::size_t k = 0; k < run.count; ++k)
            if (!ReadText(record, pos, text))
                return false;
        runs.push_back(run);
    }
    if (pos != record.size())
        return false;
    grid.SetRowCount(long(rows));
    for (const Cells& run : runs) {
        std::size_t at = run.pos;
        for (std::size_t k = 0; k < run.count; ++k) {
            std::string_view text;
            ReadText(record, at, text);
            if (run.firstRow + k < rows)
                grid.SetCell(int(run.col), int(run.firstRow + k), text);
        }
    }
    grid.SetRow(int(row));
    grid.SetCol(int(col));
    speedText = speed;
    return true;
}

std::size_t TableHistory::StepBytes(const Step& step) {
    return sizeof(Step) + step.runs.capacity() * sizeof(Run) + step.texts.capacity() +
           HeapBytes(step.speedBefore) + HeapBytes(step.speedAfter);
}

} // namespace kel
