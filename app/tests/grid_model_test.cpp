/*
 * Checks how GridModel presents a kvStringGrid to Qt: which store cells become headers, which
 * become items, and which signals a change in the store sends. The tests mostly write to the grid
 * directly and then read the model or count signals with QSignalSpy. Store calls take (column,
 * row) with the headers at 0, while model indexes take (row, column) without them, so store cell
 * (c, r) is index (r - 1, c - 1).
 */
#include "app/grid_model.h"
#include "app/qt_text.h"
#include "table/clipboard.h"
#include "table/fleet_table.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTest>

using namespace kel;

namespace {

// The set-up fleet table behind a model that Qt's model tester watches.
struct CheckedTable {
    // The order matters: the model refers to the grid and the tester to the model, so they are
    // built in this order and destroyed in reverse. The constructor's body runs last, so the
    // table's set-up is watched by the tester too.
    kvStringGrid grid;
    GridModel model{grid};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    CheckedTable() { SetupFleetTable(grid); }
};

} // namespace

class GridModelTest : public QObject {
    Q_OBJECT
  private slots:
    void passesTheModelTesterThroughReshaping();
    void mapsHeaderRowAndLeftColumnToHeaders();
    void writesWindows1251AndRefusesWhatItCannotHold();
    void editableOnlyWithEditingOption();
    void highlightsTheSortHeaders();
    void followsTheStoresCurrentCell();
    void batchSendsOneRangeAndOneMove();
    void pasteOfManyRowsInsertsThemOnce();
    void showsLongTextsBoundedAndEditsThemWhole();
};

// Most steps have no check of their own: the tester reports a test failure itself when the model
// breaks Qt's rules during a change.
void GridModelTest::passesTheModelTesterThroughReshaping() {
    CheckedTable table;
    kvStringGrid& grid = table.grid;
    GridModel& model = table.model;
    grid.SetRowCount(6);
    grid.SetCell(2, 3, "7");
    grid.SetCell(0, 0, "#");
    grid.SetCell(3, 0, "Mass");
    grid.SetCell(0, 4, "4");
    grid.CopyRow(3, 5);
    grid.SetRowCount(2);
    // One row is the header row alone, which leaves the model without rows; one column, further
    // down, leaves it without columns. Growing again from both is part of the test.
    grid.SetRowCount(1);
    grid.SetRowCount(4);
    grid.SetColCount(3);
    grid.SetColCount(1);
    grid.SetColCount(8);
    grid.SetOptions(grid.Options() | goEditing);
    // Index (1, 1) is store cell (2, 2), since both header lines are left out. For the same reason
    // 4 rows and 8 columns in the store count as 3 and 7 below.
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("x")));
    QCOMPARE(grid.Cell(2, 2), std::string("x"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 7);
}

void GridModelTest::mapsHeaderRowAndLeftColumnToHeaders() {
    kvStringGrid grid;
    GridModel model(grid);
    SetupFleetTable(grid);
    grid.SetCell(kColNameShip, 1, "Kite");
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NameShip"));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Text"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model.CornerData(Qt::DisplayRole).toString(), QStringLiteral("N"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Kite"));

    // The spies start here so that the set-up and the write of "Kite" are not counted.
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy corner(&model, &GridModel::CornerChanged);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // Four writes, one to each kind of cell: header row, left column, corner and body. Together
    // they must give two header signals, one corner signal and one cell signal, so no write is
    // reported twice or in the wrong area.
    grid.SetCell(kColSpeed, 0, "V");
    grid.SetCell(kColN, 1, "RES");
    grid.SetCell(kColN, 0, "#");
    grid.SetCell(kColText, 1, "-");
    QCOMPARE(headers.count(), 2);
    QCOMPARE(headers.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(headers.at(0).at(1).toInt(), kColSpeed - 1);
    QCOMPARE(headers.at(1).at(0).value<Qt::Orientation>(), Qt::Vertical);
    QCOMPARE(headers.at(1).at(1).toInt(), 0);
    QCOMPARE(corner.count(), 1);
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).toModelIndex(), model.index(0, kColText - 1));
}

void GridModelTest::writesWindows1251AndRefusesWhatItCannotHold() {
    kvStringGrid grid;
    grid.SetOptions(grid.Options() | goEditing);
    GridModel model(grid);
    const QModelIndex cell = model.index(0, 0);
    QVERIFY(model.setData(cell, QStringLiteral("Ёж №5")));
    // The 5 is written as \x35 because a plain 5 after \xB9 would be read as one more digit of the
    // hex escape.
    QCOMPARE(grid.Cell(1, 1), std::string("\xA8\xE6 \xB9\x35"));
    QCOMPARE(model.data(cell).toString(), QStringLiteral("Ёж №5"));
    // One character outside Windows-1251 refuses the whole text; the cell keeps its old bytes
    // instead of taking "ship " or a substitute.
    QVERIFY(!model.setData(cell, QStringLiteral("ship 中")));
    QCOMPARE(grid.Cell(1, 1), std::string("\xA8\xE6 \xB9\x35"));
}

void GridModelTest::editableOnlyWithEditingOption() {
    kvStringGrid grid;
    GridModel model(grid);
    const QModelIndex cell = model.index(0, 0);
    QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
    // The model itself must refuse the write, as a caller may use setData without looking at the
    // flags.
    QVERIFY(!model.setData(cell, QStringLiteral("a")));
    QCOMPARE(grid.Cell(1, 1), std::string());
    grid.SetOptions(grid.Options() | goEditing);
    QVERIFY(model.flags(cell) & Qt::ItemIsEditable);
    QVERIFY(model.setData(cell, QStringLiteral("a")));
    QCOMPARE(grid.Cell(1, 1), std::string("a"));
}

void GridModelTest::highlightsTheSortHeaders() {
    kvStringGrid grid;
    GridModel model(grid);
    SetupFleetTable(grid);
    // Column 0 of the list is the corner and column 2 is kColCount, so these two headings turn
    // red. kColMassShip is not listed and stays plain, and so do the row headings, although they
    // belong to column 0.
    grid.SetColsForSort(" 0 2 ");
    QCOMPARE(model.headerData(kColCount - 1, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>(),
             QBrush(Qt::red));
    QCOMPARE(model.headerData(kColCount - 1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>(),
             QBrush(Qt::white));
    QVERIFY(!model.headerData(kColMassShip - 1, Qt::Horizontal, Qt::BackgroundRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical, Qt::BackgroundRole).isValid());
    QCOMPARE(model.CornerData(Qt::BackgroundRole).value<QBrush>(), QBrush(Qt::red));
    QCOMPARE(grid.ColsForSort(), std::string("0 2")); // painting stores the list back trimmed
}

void GridModelTest::followsTheStoresCurrentCell() {
    kvStringGrid grid;
    GridModel model(grid);
    grid.SetRowCount(5);
    QSignalSpy moved(&model, &GridModel::CurrentMoved);
    grid.SetRow(3);
    QCOMPARE(moved.count(), 1);
    // Store row 3 is model row 2; the store's current column is still 1, hence model column 0.
    QCOMPARE(moved.at(0).at(0).toModelIndex(), model.index(2, 0));

    moved.clear();
    model.SetCurrentIndex(model.index(1, 1));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(moved.count(), 0); // the view's own move is not echoed back

    // With only the header row left there is no item to be current, so the index must be invalid.
    grid.SetRowCount(1);
    QVERIFY(!model.CurrentIndex().isValid());
}

// A command walking every row: the view hears of the cells as one range per area and of the
// current cell once, at the end; row changes in between still arrive as they come, and every
// index sent is valid when it is sent (the model tester checks that).
void GridModelTest::batchSendsOneRangeAndOneMove() {
    CheckedTable table;
    kvStringGrid& grid = table.grid;
    GridModel& model = table.model;
    grid.SetRowCount(101);
    // The spies come after the growth to 101 rows, so they see only what the batch sends.
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy moved(&model, &GridModel::CurrentMoved);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    {
        // The batch ends with its scope: what it still holds is sent at the closing brace, so the
        // final counts are checked after it.
        const GridModel::Batch batch(model);
        for (int r = 1; r <= 100; ++r) {
            grid.SetRow(r);
            grid.SetCell(kColSpeed, r, "1.000");
            grid.SetCell(kColNameShip, r, "Kite");
            grid.SetCell(kColN, r, "#" + std::to_string(r));
        }
        grid.SetRowCount(51); // gathered changes go out first, while their rows still exist
        {
            const GridModel::Batch inner(model);
            grid.SetCell(kColText, 50, "-");
            grid.SetRow(10);
        }
        QCOMPARE(moved.count(), 0); // only the outermost batch reports
        // This one range was sent by the row removal above; the "-" written in the inner batch is
        // still held back.
        QCOMPARE(cells.count(), 1);
    }
    QCOMPARE(removed.count(), 1);
    QCOMPARE(cells.count(), 2);
    // The first range is the rectangle around all gathered cells: rows 0 to 99, from the name
    // column to the speed column, including columns between them that did not change. The writes
    // to column 0 do not widen it; they arrive as one header signal for sections 0 to 99.
    QCOMPARE(cells.at(0).at(0).toModelIndex(), model.index(0, kColNameShip - 1));
    QCOMPARE(cells.at(0).at(1).toModelIndex().row(), 99);
    QCOMPARE(cells.at(0).at(1).toModelIndex().column(), kColSpeed - 1);
    QCOMPARE(cells.at(1).at(0).toModelIndex(), model.index(49, kColText - 1));
    // A gathered range may change the marks of its number cells, as a single change may.
    QVERIFY(cells.at(0).at(2).value<QList<int>>().contains(kNumberMarkRole));
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0).at(1).toInt(), 0);
    QCOMPARE(headers.at(0).at(2).toInt(), 99);
    QCOMPARE(moved.count(), 1);
    // Of all the moves only the last counts: store row 10, model row 9.
    QCOMPARE(moved.at(0).at(0).toModelIndex(), model.index(9, grid.Col() - 1));
}

// Each insertion makes the view's row header count every row again: a paste of many rows must be
// one insertion, and its cells a range before it and one after, however many rows it brings.
void GridModelTest::pasteOfManyRowsInsertsThemOnce() {
    CheckedTable table;
    GridModel& model = table.model;
    std::string text;
    for (int r = 0; r < 2000; ++r)
        text += "Kite\t" + std::to_string(r) + "\t1,5\n";
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    {
        const GridModel::Batch batch(model);
        // Three fields a line, pasted from cell (1, 1), fill columns 1 to 3, the third being
        // kColMassShip. The separators are given as decimal, then group, so "1,5" is stored as
        // "1.5" whatever the locale of the machine.
        PasteText(table.grid, 1, 1, text, {",", "\u00A0"});
    }
    QCOMPARE(inserted.count(), 1);
    // The line break after the last line must not add a row 2001.
    QCOMPARE(model.rowCount(), 2000);
    QVERIFY(cells.count() <= 2);
    QCOMPARE(table.grid.Cell(kColMassShip, 2000), std::string("1.5"));
}

void GridModelTest::showsLongTextsBoundedAndEditsThemWhole() {
    kvStringGrid grid;
    GridModel model(grid);
    grid.SetRowCount(2);
    const std::string longText(100000, 'a');
    grid.SetCell(1, 1, longText);
    grid.SetCell(0, 1, longText);
    // 300 characters and the ellipsis, 301 in all, for a text of 100000.
    const QString shown = QString(int(kShownChars), 'a') + QChar(0x2026);
    QCOMPARE(model.data(model.index(0, 0)).toString(), shown);
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), shown);
    // The edit role must give the whole text; an editor opened on the shortened one would write
    // the cut back into the store.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toString().size(), 100000);
    // Exactly at the limit nothing is cut, so no ellipsis may appear.
    grid.SetCell(1, 1, std::string(kShownChars, 'b'));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString(int(kShownChars), 'b'));
}

// Creates only a QCoreApplication, so the test runs without a display, but no widget may be made
// here.
QTEST_GUILESS_MAIN(GridModelTest)
#include "grid_model_test.moc"
