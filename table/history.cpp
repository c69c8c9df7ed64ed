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

void AppendLength(std::string& out, std::size_t length) {
    do {
        const auto low = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        out += static_cast<char>(length ? low | 0x80 : low);
    } while (length);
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

void AppendCell(std::string& out, std::string_view before, std::string_view after) {
    const auto nibble = [](std::size_t length) {
        return unsigned(std::min<std::size_t>(length, kLongLength));
    };
    out += static_cast<char>(nibble(before.size()) << 4 | nibble(after.size()));
    if (before.size() >= kLongLength)
        AppendLength(out, before.size());
    if (after.size() >= kLongLength)
        AppendLength(out, after.size());
    out += before;
    out += after;
}

// Reads one cell written by AppendCell and moves pos past it.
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
    touched_.assign(std::size_t(grid_.RowCount()) * std::size_t(grid_.ColCount()), false);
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
    if (CanUndo())
        Apply(steps_[--done_], false);
}

void TableHistory::Redo() {
    Commit();
    if (CanRedo())
        Apply(steps_[done_++], true);
}

void TableHistory::Clear() {
    steps_.clear();
    done_ = 0;
    bytes_ = 0;
}

std::size_t TableHistory::Bytes() const {
    std::size_t recording = touches_.capacity() * sizeof(touches_[0]);
    for (const auto& column : touches_)
        recording += column.capacity() * sizeof(Touch);
    return sizeof(*this) + bytes_ + recording + oldTexts_.capacity() + touched_.capacity() / 8;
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
// inside one is recorded cell by cell.
void TableHistory::CellsAboutToChange(int col, int firstRow, int count) {
    if (!Recording()) {
        ChangedOutsideStep();
        return;
    }
    // Room for the run at once, growing as push_back would.
    if (std::size_t(col) < touches_.size()) {
        auto& column = touches_[std::size_t(col)];
        if (column.size() + std::size_t(count) > column.capacity())
            column.reserve(std::max(column.size() + std::size_t(count), 2 * column.capacity()));
    }
    for (int row = firstRow; row < firstRow + count; ++row)
        Touched(col, row);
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

void TableHistory::Touched(int col, int row) {
    const std::size_t index = std::size_t(row) * std::size_t(grid_.ColCount()) + std::size_t(col);
    if (index >= touched_.size()) // a row added during the step
        touched_.resize(std::max(index + 1, touched_.size() * 2));
    if (touched_[index])
        return;
    touched_[index] = true;
    const std::string_view text = grid_.Cell(col, row);
    if (std::size_t(col) >= touches_.size()) // the columns changed during the step
        touches_.resize(std::size_t(col) + 1);
    touches_[std::size_t(col)].push_back(
        {row, static_cast<std::uint32_t>(text.size()), oldTexts_.size()});
    oldTexts_ += text;
}

void TableHistory::ForgetOpenStep() {
    open_ = false;
    // Assigning {} would keep the capacity.
    touches_ = std::vector<std::vector<Touch>>();
    oldTexts_ = std::string();
    touched_ = std::vector<bool>();
}

TableHistory::Step TableHistory::Recorded() {
    Step step = std::move(opened_);
    step.rowsAfter = grid_.RowCount();
    step.colAfter = grid_.Col();
    step.rowAfter = grid_.Row();
    step.speedAfter = speedText_;
    const std::string_view oldTexts = oldTexts_;
    // The room the texts can take, asked for at once: a step of a paste holds megabytes, and
    // growing them step by step would copy them over and over.
    std::size_t room = oldTexts.size();
    for (std::size_t col = 0; col < touches_.size(); ++col)
        for (const Touch& touch : touches_[col]) {
            const std::size_t after =
                touch.row < step.rowsAfter ? grid_.Cell(int(col), touch.row).size() : 0;
            room += 1 + LengthBytes(touch.size) + LengthBytes(after) + after;
        }
    step.texts.reserve(room);
    // By column, then row: the cells a command writes then form a few long runs.
    for (std::size_t col = 0; col < touches_.size(); ++col) {
        auto& column = touches_[col];
        const auto byRow = [](const Touch& a, const Touch& b) { return a.row < b.row; };
        if (!std::is_sorted(column.begin(), column.end(), byRow))
            std::sort(column.begin(), column.end(), byRow);
        for (const Touch& touch : column) {
            const std::string_view before = oldTexts.substr(touch.offset, touch.size);
            const std::string_view after =
                touch.row < step.rowsAfter ? grid_.Cell(int(col), touch.row) : "";
            if (before == after)
                continue;
            Run* last = step.runs.empty() ? nullptr : &step.runs.back();
            if (last && last->col == int(col) && last->firstRow + last->count == touch.row)
                ++last->count;
            else
                step.runs.push_back({std::int32_t(col), touch.row, 1});
            AppendCell(step.texts, before, after);
        }
    }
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

std::size_t TableHistory::StepBytes(const Step& step) {
    return sizeof(Step) + step.runs.capacity() * sizeof(Run) + step.texts.capacity() +
           HeapBytes(step.speedBefore) + HeapBytes(step.speedAfter);
}

} // namespace kel
