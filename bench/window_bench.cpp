// The window against the core in the same run, on the offscreen platform: the calculate button
// and the report on 99,998 rows against CalculateFleet and WriteReport alone; the start over a
// saved 100,000-row folder against the core restore plus a bare window with a table of the same
// size; the start over a 50 MB cell, with its peak memory; the undo and redo of a calculation;
// and the painting of a scrolled screen with and without marks on numbers that count as 0.
#include "app/count_dialog.h"
#include "app/dialogs.h"
#include "app/tform1.h"
#include "bench/fleet_fixture.h"
#include "bench/median_reporter.h"
#include "bench/peak_memory.h"
#include "calc/fleet_speed.h"
#include "report/report.h"
#include "state/saved_state.h"
#include "test_support/temp_dir.h"
#include "tests/large_file.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageLogContext>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace kel;
using namespace kel::bench;
using kel::test::kMB;
using kel::test::TempDir;
using kel::test::WriteBytes;
using kel::test::WriteLargeFile;

namespace {

constexpr long long kLongCellBytes = 50 * kMB;

// Answers the report's dialog with one file and shows no box.
class StubDialogs : public Dialogs {
  public:
    explicit StubDialogs(std::string path) : path_(std::move(path)) {}
    std::optional<QString> AskReportPath(QFileDialog&) override {
        return QFile::decodeName(path_.c_str());
    }
    std::optional<QString> AskFleetPath(QFileDialog&) override { return std::nullopt; }
    bool ConfirmEmptyTable(QWidget*) override { return true; }
    std::optional<std::int32_t> AskShipCount(QWidget*, const CountSearch&,
                                             const QString&) override {
        return std::nullopt;
    }
    void ShowError(QWidget*, const QString& message) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }
    void ShowNotice(QWidget*, const QString&) override {}

  private:
    std::string path_;
};

// The largest table, calculated once: 99,998 ships and the totals row.
struct CoreFleet {
    kvStringGrid grid;
    std::string speed;
    CoreFleet() {
        FillFleet(grid, kMostDataRows, 0, false);
        CalculateFleet(grid, speed);
    }
};

// A folder saved with that table.
struct SavedFleet {
    TempDir dir;
    SavedFleet() {
        CoreFleet fleet;
        SaveAtClose(dir.Path(), fleet.grid, fleet.speed);
    }
};

const SavedFleet& Saved() {
    static const SavedFleet saved;
    return saved;
}

// The same, for the start and its reference only: the other benchmarks' windows save the table
// they opened as they close, so a start over their folder would restore whatever ran before.
const SavedFleet& SavedForStart() {
    static const SavedFleet saved;
    return saved;
}

// A copy of the saved folder of its own, for a benchmark whose window changes the table: the
// benchmark runs more than once, and each run must start from the same table.
struct SavedCopy {
    TempDir dir;
    SavedCopy() { std::filesystem::copy(Saved().dir.Path(), dir.Path()); }
};

// A window closed as the user closes it before it goes: its table saved and the recovery file
// started anew. Only destroyed, it would leave its steps in the recovery file, and the next
// window over the folder would replay them, a longer file each time.
struct CloseFirst {
    void operator()(TForm1* form) const {
        form->close();
        delete form;
    }
};
using Window = std::unique_ptr<TForm1, CloseFirst>;

Window OpenWindow(const std::string& baseDir, const std::string& reportPath = {}) {
    Window form(new TForm1(std::make_unique<StubDialogs>(reportPath), baseDir));
    form->show();
    QCoreApplication::processEvents();
    return form;
}

// Runs one command as the user starts it, then lets the event loop catch up (layout, paint).
void Press(QAbstractButton& button) {
    button.click();
    QCoreApplication::processEvents();
}

// Argument 0 times the undo of the window's last step, argument 1 its redo; the other one runs
// untimed between them. The view follows each once.
void TimeUndoOrRedo(benchmark::State& state, TForm1& form) {
    QAction* undo = form.findChild<QAction*>("Undo");
    QAction* redo = form.findChild<QAction*>("Redo");
    const bool redone = state.range(0) == 1;
    for (auto _ : state) {
        if (redone) {
            state.PauseTiming();
            undo->trigger();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        (redone ? redo : undo)->trigger();
        QCoreApplication::processEvents();
        if (!redone) {
            state.PauseTiming();
            redo->trigger();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}

void BM_WindowCalculate(benchmark::State& state) {
    auto form = OpenWindow(Saved().dir.Path());
    auto* sb1 = form->findChild<QToolButton*>("SB1");
    for (auto _ : state)
        Press(*sb1);
    state.SetLabel(std::to_string(form->Grid().RowCount()) + " rows");
}
BENCHMARK(BM_WindowCalculate)->Unit(benchmark::kMillisecond);

// Argument 1: with the save after the calculation, which the button does as well.
void BM_CoreCalculate(benchmark::State& state) {
    const TempDir dir;
    CoreFleet fleet;
    for (auto _ : state) {
        CalculateFleet(fleet.grid, fleet.speed);
        if (state.range(0) == 1)
            SaveAfterCalculation(dir.Path(), fleet.grid, fleet.speed);
    }
}
BENCHMARK(BM_CoreCalculate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Undo of the calculate button over 99,998 rows whose speeds it wrote, and its redo; the view
// follows each once.
void BM_WindowUndoCalculate(benchmark::State& state) {
    const SavedCopy copy;
    auto form = OpenWindow(copy.dir.Path());
    kvStringGrid& grid = form->Grid();
    grid.SetRowCount(grid.RowCount() - 1);
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetCell(kColSpeed, r, std::string());
    Press(*form->findChild<QToolButton*>("SB1"));
    TimeUndoOrRedo(state, *form);
    form->findChild<QAction*>("Undo")->trigger();
    if (!grid.Cell(kColSpeed, 1).empty() || grid.RowCount() != kMostDataRows + 1)
        state.SkipWithError("the undo did not give back the table before the calculation");
}
BENCHMARK(BM_WindowUndoCalculate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A screen of the largest table painted at scattered places, as a scroll shows it: argument 0
// with numbers that read, argument 1 with every number of Count to TechDrive marked ("1,5").
void BM_WindowScroll(benchmark::State& state) {
    const TempDir dir;
    {
        CoreFleet fleet;
        if (state.range(0) == 1)
            for (int r = 1; r <= kMostDataRows; ++r)
                for (int c = kColCount; c <= kColTechDrive; ++c)
                    fleet.grid.SetCell(c, r, "1,5");
        SaveAtClose(dir.Path(), fleet.grid, fleet.speed);
    }
    auto form = OpenWindow(dir.Path());
    auto* view = form->findChild<QTableView*>("kvSG1");
    int step = 0;
    for (auto _ : state) {
        view->verticalScrollBar()->setValue(++step * 7919 % kMostDataRows);
        view->viewport()->repaint();
    }
}
BENCHMARK(BM_WindowScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A double click on a column's border fits it to the widest text of all 99,999 rows: the names
// (argument 0) or the speeds (argument 1).
void BM_WindowFitColumn(benchmark::State& state) {
    auto form = OpenWindow(Saved().dir.Path());
    auto* view = form->findChild<QTableView*>("kvSG1");
    const int section = (state.range(0) == 0 ? kColNameShip : kColSpeed) - 1;
    for (auto _ : state) {
        view->resizeColumnToContents(section);
        QCoreApplication::processEvents();
    }
    state.SetLabel(std::to_string(view->horizontalHeader()->sectionSize(section)) + " px");
}
BENCHMARK(BM_WindowFitColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WindowReport(benchmark::State& state) {
    const TempDir out;
    auto form = OpenWindow(Saved().dir.Path(), out / "fleet.TXT");
    QAction* n7 = form->findChild<QAction*>("N7");
    for (auto _ : state) {
        n7->trigger();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowReport)->Unit(benchmark::kMillisecond);

void BM_CoreReport(benchmark::State& state) {
    const TempDir out;
    CoreFleet fleet;
    for (auto _ : state)
        WriteReport(out / "fleet.TXT", fleet.grid);
}
BENCHMARK(BM_CoreReport)->Unit(benchmark::kMillisecond);

void BM_WindowStart(benchmark::State& state) {
    for (auto _ : state) {
        auto form = OpenWindow(SavedForStart().dir.Path());
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);

// The bare window's table: 100,000 rows of eight columns of one short text.
class PlainTable : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex& = {}) const override { return kMaxRowCount - 1; }
    int columnCount(const QModelIndex& = {}) const override { return 7; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
};

void BM_CoreRestoreAndBareWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto grid = std::make_unique<kvStringGrid>();
        std::string speed;
        SetupFleetTable(*grid);
        RestoreAtStart(SavedForStart().dir.Path(), *grid, speed);
        PlainTable model;
        auto window = std::make_unique<QWidget>();
        window->resize(568, 439);
        auto* view = new QTableView(window.get());
        view->setModel(&model);
        (new QVBoxLayout(window.get()))->addWidget(view);
        window->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.reset();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoreRestoreAndBareWindow)->Unit(benchmark::kMillisecond);

// Long texts: argument 0, a ~1.col of one 50 MB line; argument 1, a ~0.col (the row numbers) of
// 200 lines of 1 MB. The window is shown and painted, and the resident set's growth meanwhile is
// measured (its high-water mark reset first).
void BM_WindowStartLongCell(benchmark::State& state) {
    const TempDir dir;
    const bool rowNumbers = state.range(0) == 1;
    const long long size = rowNumbers ? 200 * kMB : kLongCellBytes;
    WriteBytes(dir / "wKelmarund.ini",
               std::string("[RESULT]\r\nRowCount=") + (rowNumbers ? "200" : "2") + "\r\n");
    if (rowNumbers)
        WriteLargeFile(dir / "~0.col", size, std::string(std::size_t(kMB) - 2, '7') + "\r\n");
    else
        WriteLargeFile(dir / "~1.col", size, "Kite towing a long line ");
    long growthKb = 0;
    for (auto _ : state) {
        const long before = ResetPeakKb();
        auto form = OpenWindow(dir.Path());
        form->repaint();
        growthKb = std::max(growthKb, StatusKb("VmHWM") - before);
        state.PauseTiming();
        // Destroyed without the close's save: the folder stays the one written above, and the
        // window made no step for the recovery file to keep.
        delete form.release();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
    state.counters["folder_MB"] = double(size) / double(kMB);
}
BENCHMARK(BM_WindowStartLongCell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The clipboard over 99,000 rows of five columns (NameShip to TechDrive): the window's copy of
// them, the reference; its paste of that copy into a table of one row and over a table of as
// many rows that holds other numbers; and the undo and redo of the paste into one row.
constexpr int kClipboardRows = 99000;

// A folder saved with 99,000 rows; `other` gives every row other counts and masses.
struct ClipboardFleet {
    TempDir dir;
    explicit ClipboardFleet(bool other) {
        kvStringGrid grid;
        FillFleet(grid, kClipboardRows, other ? 5 : 0, other);
        SaveAtClose(dir.Path(), grid, "0.000");
    }
};

const ClipboardFleet& ClipboardSource() {
    static const ClipboardFleet fleet(false);
    return fleet;
}

// Selects the cells every copy below copies: the five columns of all the source's rows.
void SelectSourceCells(TForm1& form) {
    auto* view = form.findChild<QTableView*>("kvSG1");
    view->selectionModel()->select(
        QItemSelection(view->model()->index(0, 0), view->model()->index(kClipboardRows - 1, 4)),
        QItemSelectionModel::ClearAndSelect);
}

// The window's copy of the source's cells, made once: what every paste below pastes.
const QString& ClipboardText() {
    static const QString text = [] {
        auto form = OpenWindow(ClipboardSource().dir.Path());
        SelectSourceCells(*form);
        form->findChild<QAction*>("CopyCells")->trigger();
        return QGuiApplication::clipboard()->text();
    }();
    return text;
}

void BM_WindowCopy(benchmark::State& state) {
    auto form = OpenWindow(ClipboardSource().dir.Path());
    SelectSourceCells(*form);
    QAction* copy = form->findChild<QAction*>("CopyCells");
    for (auto _ : state) {
        copy->trigger();
        QCoreApplication::processEvents();
    }
    if (QGuiApplication::clipboard()->text() != ClipboardText())
        state.SkipWithError("the copy is not the copy of the source");
}
BENCHMARK(BM_WindowCopy)->Unit(benchmark::kMillisecond);

// The window a paste goes into: the table of one row of a first start, or 99,000 rows of other
// numbers. Each paste starts at the first cell and is undone before the next.
class PasteTarget {
  public:
    explicit PasteTarget(bool over)
        : form_(OpenWindow(over ? OtherNumbers().dir.Path() : empty_.Path())),
          paste_(form_->findChild<QAction*>("PasteCells")),
          undo_(form_->findChild<QAction*>("Undo")) {}

    kvStringGrid& Grid() { return form_->Grid(); }
    // The paste as the user makes it, the event loop caught up.
    void Paste() {
        Grid().SetRow(1);
        Grid().SetCol(1);
        paste_->trigger();
        QCoreApplication::processEvents();
    }
    // Untimed: the paste checked, then undone.
    void Undo(benchmark::State& state) {
        if (Grid().RowCount() != kClipboardRows + 1 || Grid().Cell(kColMassShip, 7) == "")
            state.SkipWithError("the paste did not fill the rows");
        undo_->trigger();
        QCoreApplication::processEvents();
    }

  private:
    static const ClipboardFleet& OtherNumbers() {
        static const ClipboardFleet others(true);
        return others;
    }

    const TempDir empty_; // before the window, which saves into it as it closes
    Window form_;
    QAction* paste_;
    QAction* undo_;
};

// Argument 0: into the table of one row of a first start; argument 1: over 99,000 rows of other
// numbers. Each paste is undone, untimed, before the next.
void BM_WindowPaste(benchmark::State& state) {
    PasteTarget target(state.range(0) == 1);
    QGuiApplication::clipboard()->setText(ClipboardText());
    const int rowsBefore = target.Grid().RowCount();
    for (auto _ : state) {
        target.Paste();
        state.PauseTiming();
        target.Undo(state);
        state.ResumeTiming();
    }
    if (target.Grid().RowCount() != rowsBefore)
        state.SkipWithError("the undo did not give back the table");
}
BENCHMARK(BM_WindowPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same pastes and the copy they paste, in turn: each iteration copies the source's cells in
// its window and pastes them into the other, each timed, then undoes the paste untimed. Timed
// apart, the copy's median moves by a third from run to run on a shared machine; in turn, a change
// in the machine's speed meets both alike, and the summary judges each repetition's own ratio.
void BM_WindowPasteAndCopyInTurn(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto source = OpenWindow(ClipboardSource().dir.Path());
    SelectSourceCells(*source);
    QAction* copy = source->findChild<QAction*>("CopyCells");
    PasteTarget target(state.range(0) == 1);
    Clock::duration copyTime{}, pasteTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        copy->trigger();
        QCoreApplication::processEvents();
        const Clock::time_point copied = Clock::now();
        target.Paste();
        const Clock::time_point pasted = Clock::now();
        copyTime += copied - start;
        pasteTime += pasted - copied;
        state.PauseTiming();
        target.Undo(state);
        state.ResumeTiming();
    }
    const auto milliseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() /
               double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    };
    state.counters["copy_ms"] = milliseconds(copyTime);
    state.counters["paste_ms"] = milliseconds(pasteTime);
    state.counters["ratio"] =
        double(pasteTime.count()) / double(std::max<Clock::rep>(copyTime.count(), 1));
}
BENCHMARK(BM_WindowPasteAndCopyInTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument 0: undo of the paste into one row; argument 1: its redo.
void BM_WindowUndoPaste(benchmark::State& state) {
    const TempDir empty;
    auto form = OpenWindow(empty.Path());
    QGuiApplication::clipboard()->setText(ClipboardText());
    form->findChild<QAction*>("PasteCells")->trigger();
    QCoreApplication::processEvents();
    TimeUndoOrRedo(state, *form);
    if (form->Grid().RowCount() != kClipboardRows + 1)
        state.SkipWithError("the redo did not give back the pasted rows");
}
BENCHMARK(BM_WindowUndoPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A key typed into the count planner's target on the largest table: the answer and the chart
// follow it. Two targets in turn, each a new text.
void BM_CountDialogKey(benchmark::State& state) {
    const CoreFleet fleet;
    const CountSearch search(fleet.grid, 1);
    CountDialog dialog(search, QStringLiteral("Ship 1"));
    dialog.show();
    auto* target = dialog.findChild<QLineEdit*>("TargetSpeed");
    const double rest = *search.SpeedAt(0);
    const QString texts[] = {QString::number(rest + (search.Limit() - rest) / 2, 'f', 3),
                             QString::number(rest + (search.Limit() - rest) / 3, 'f', 3)};
    int i = 0;
    for (auto _ : state) {
        target->setText(texts[i++ % 2]);
        QCoreApplication::processEvents(); // the chart is painted
    }
}
BENCHMARK(BM_CountDialogKey)->Unit(benchmark::kMillisecond);

class SummaryReporter : public MedianReporter {
  public:
    void PrintSummary() {
        std::printf("\nSummary (medians):\n");
        // The button saves too: only the reference that does the same work is judged.
        if (const double w = Get("BM_WindowCalculate"), c = Get("BM_CoreCalculate/0");
            w > 0 && c > 0)
            std::printf(
                "  %s: %.2fx\n",
                Versus("calculate button against CalculateFleet alone", w * 1e3, c * 1e3, "ms")
                    .c_str(),
                w / c);
        Ratio("calculate button", "BM_WindowCalculate", "BM_CoreCalculate/1",
              "CalculateFleet + SaveAfterCalculation");
        Ratio("report command", "BM_WindowReport", "BM_CoreReport", "WriteReport");
        InTurn("paste into 1 row", "BM_WindowPasteAndCopyInTurn/0", 2);
        InTurn("paste over cells", "BM_WindowPasteAndCopyInTurn/1", 1.5);
        if (const double t = Get("BM_WindowUndoPaste/0"); t > 0)
            std::printf("  undo of the paste, 99,000 rows: %.1f ms, redo %.1f ms (goal < 50 ms)\n",
                        t * 1e3, Get("BM_WindowUndoPaste/1") * 1e3);
        Ratio("start, 100,000 rows", "BM_WindowStart", "BM_CoreRestoreAndBareWindow",
              "restore + bare window");
        if (const double t = Get("BM_WindowUndoCalculate/0"); t > 0)
            Judge("undo of the calculation, 99,998 rows", t * 1e3, 50, " ms");
        if (const double t = Get("BM_WindowUndoCalculate/1"); t > 0)
            Judge("redo of the calculation, 99,998 rows", t * 1e3, 50, " ms");
        if (const double t = Get("BM_WindowScroll/0"); t > 0)
            std::printf("  a screen painted while scrolling: %.2f ms, %.2f ms with every number "
                        "marked\n",
                        t * 1e3, Get("BM_WindowScroll/1") * 1e3);
        if (const double t = Get("BM_WindowStartLongCell/0"); t > 0) {
            Judge("start with a 50 MB cell", t * 1e3, 1000, " ms");
            Judge("its peak memory growth against the folder's 50 MB",
                  Counter("BM_WindowStartLongCell/0", "peak_growth_MB") / 50, 3, "x");
        }
        if (const double t = Get("BM_CountDialogKey"); t > 0)
            Judge("a key in the count planner, 99,998 rows", t * 1e3, 100, " ms");
        if (const double t = Get("BM_WindowStartLongCell/1"); t > 0)
            std::printf("  start with 200 row numbers of 1 MB: %.0f ms\n", t * 1e3);
    }

  private:
    // The window within `goal` (2x unless said) of the core doing the same.
    void Ratio(const char* what, const char* window, const char* core, const char* label,
               double goal = 2) {
        const double w = Get(window), c = Get(core);
        if (w > 0 && c > 0)
            Judge(Versus(std::string(what) + " against " + label, w * 1e3, c * 1e3, "ms"), w / c,
                  goal, "x");
    }
    // A paste against the copy of the same cells, both timed in turn in one benchmark.
    void InTurn(const char* what, const char* benchmark, double goal) {
        if (const double ratio = Counter(benchmark, "ratio"); ratio > 0)
            Judge(Versus(std::string(what) + " against copy of the same cells, in turn",
                         Counter(benchmark, "paste_ms"), Counter(benchmark, "copy_ms"), "ms"),
                  ratio, goal, "x");
    }
};

// The offscreen platform says once a window that it has no size hints to pass on, and Qt that
// the runtime folder is not set: hundreds of lines between the figures that tell nothing about
// the window. Every other message goes through.
QtMessageHandler previousHandler = nullptr;

void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()") ||
        text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    previousHandler = qInstallMessageHandler(QuietPlatformNotes);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelmarund"));
    SummaryReporter reporter;
    return RunWithSummary(argc, argv, reporter);
}
