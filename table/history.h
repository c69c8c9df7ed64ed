#pragma once
// The undo history of the fleet table: each step keeps what one change did to the cells, the row
// count, the current cell and the speed field, and can take it back and do it again. No Qt.

#include "table/string_grid.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

class TableHistory : private GridObserver {
  public:
    static constexpr std::size_t kMaxSteps = 500;
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;

    // Watches `grid` from now on; `speedText` is the speed field, which the calculation writes.
    // The oldest steps go once there are more than maxSteps or they hold more than maxBytes
    // together; the newest step always stays.
    TableHistory(StringGrid& grid, std::string& speedText, std::size_t maxSteps = kMaxSteps,
                 std::size_t maxBytes = kMaxBytes);
    ~TableHistory() override;
    TableHistory(const TableHistory&) = delete;
    TableHistory& operator=(const TableHistory&) = delete;

    // Opens a step: every change of the table until Commit belongs to it. A step still open is
    // committed first. A change made while no step is open forgets the whole history, so that
    // no undo can ever give a table that never was; so does a change of the column count.
    // EditHistory decides which changes make one step; the window goes through it.
    void Begin();
    // Closes the open step. A step that left the cells, the row count and the speed field as they
    // were is no step. Drops the steps that could have been redone. Nothing open: nothing done.
    void Commit();
    // Takes back the changes of the open step and closes it as no step.
    void Cancel();
    bool StepOpen() const { return open_; }

    bool CanUndo() const { return done_ > 0; }
    bool CanRedo() const { return done_ < steps_.size(); }
    // The table, the current cell and the speed field as they were before the last step done,
    // or after the next one undone. A step still open is committed first.
    void Undo();
    void Redo();

    // Told of every change a step makes of the table, once it is made: a step committed, a step
    // undone (as the record of its undo) and a step redone, each as a record for
    // ApplyStepRecord. Nothing is told of a change made outside any step, nor of a cancelled
    // one, which leaves the table as it was.
    void SetStepListener(std::function<void(std::string_view record)> listener) {
        listener_ = std::move(listener);
    }

    // Forgets every step: nothing before the table as it is now can be undone.
    void Clear();
    std::size_t StepCount() const { return steps_.size(); }
    // Memory held by the steps and by the record of the open one.
    std::size_t Bytes() const;

  private:
    // Cells of one column in consecutive rows; their texts follow each other in Step::texts.
    struct Run {
        std::int32_t col, firstRow, count;
    };
    struct Step {
        int rowsBefore = 0, rowsAfter = 0;
        int colBefore = 0, rowBefore = 0, colAfter = 0, rowAfter = 0;
        std::string speedBefore, speedAfter;
        std::vector<Run> runs;
        // Per cell: the length of the old text as a base-128 number, the old text, then the same
        // for the new one.
        std::string texts;
    };
    // Cells of one column first changed while a step is open, in consecutive rows; their old
    // sizes start at `cell` in Touches::sizes and their old texts at `offset` in Touches::texts.
    struct TouchRun {
        std::int32_t firstRow, count;
        std::size_t cell, offset;
    };
    // What the open step has recorded of one column, in the order the changes came.
    struct Touches {
        std::vector<TouchRun> runs;
        std::vector<std::uint32_t> sizes;
        std::string texts;
        std::vector<std::uint64_t> marks; // a bit by row: the row's old text is recorded
    };

    void CellAboutToChange(int col, int row) override;
    void CellsAboutToChange(int col, int firstRow, int count) override;
    void RowCountAboutToChange(int oldCount, int newCount) override;
    void ColCountAboutToChange(int oldCount, int newCount) override;
    // Whether a change is to be recorded now: a step is open, and undo or redo is not under way.
    bool Recording() const { return open_ && !applying_; }
    // A change that no step records, which no undo could take back: the history is forgotten.
    // Undo and redo themselves are no such change.
    void ChangedOutsideStep();
    void Touched(int col, int row);
    // Records the old texts of the rows of the run not recorded yet.
    void TouchedRun(int col, int firstRow, int count);
    Touches& ColumnTouches(int col);
    // Room in the marks for the rows below `end`.
    void MarkRoom(Touches& touches, std::size_t end) const;
    void ForgetOpenStep();
    Step Recorded();
    void Push(Step step);
    void Apply(const Step& step, bool forward);
    static std::size_t StepBytes(const Step& step);
    void Tell(const Step& step, bool forward) const;

    StringGrid& grid_;
    std::string& speedText_;
    const std::size_t maxSteps_;
    const std::size_t maxBytes_;

    std::deque<Step> steps_;
    std::size_t done_ = 0; // steps_[0 .. done_) are done, the rest can be redone
    std::size_t bytes_ = 0;

    bool open_ = false;
    bool applying_ = false;
    Step opened_;                  // the open step's state before it
    std::vector<Touches> touches_; // by column
    std::function<void(std::string_view)> listener_;
};

// Does again, on the table it started from, the change a step listener was told of: its row
// count, cells, current cell and speed text. False, with nothing changed, for bytes that are no
// such record or do not fit the table's columns.
bool ApplyStepRecord(StringGrid& grid, std::string& speedText, std::string_view record);

// One step for the lifetime of the object, committed however the scope ends: a change that
// fails half-way is still one step.
class HistoryStep {
  public:
    explicit HistoryStep(TableHistory& history) : history_(history) { history_.Begin(); }
    ~HistoryStep() { history_.Commit(); }
    HistoryStep(const HistoryStep&) = delete;
    HistoryStep& operator=(const HistoryStep&) = delete;

  private:
    TableHistory& history_;
};

} // namespace kel
