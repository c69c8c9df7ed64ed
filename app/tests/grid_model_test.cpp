#include "app/grid_model.h"
#include "table/fleet_table.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTest>

using namespace kel;

class GridModelTest : public QObject {
    Q_OBJECT
  private slots:
    void passesTheModelTesterThroughReshaping();
    void mapsHeaderRowAndLeftColumnToHeaders();
    void writesWindows1251AndRefusesWhatItCannotHold();
    void editableOnlyWithEditingOption();
    void highlightsTheSortHeaders();
    void followsTheStoresCurrentCell();
};

void GridModelTest::passesTheModelTesterThroughReshaping() {
    kvStringGrid grid;
    GridModel model(grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TColSet numCols;
    SetupFleetTable(grid, numCols);
    grid.SetRowCount(6);
    grid.SetCell(2, 3, "7");
    grid.SetCell(0, 0, "#");
    grid.SetCell(3, 0, "Mass");
    grid.SetCell(0, 4, "4");
    grid.CopyRow(3, 5);
    grid.SetRowCount(2);
    grid.SetRowCount(1);
    grid.SetRowCount(4);
    grid.SetColCount(3);
    grid.SetColCount(1);
    grid.SetColCount(8);
    grid.SetOptions(grid.Options() | goEditing);
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("x")));
    QCOMPARE(grid.Cell(2, 2), std::string("x"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 7);
}

void GridModelTest::mapsHeaderRowAndLeftColumnToHeaders() {
    kvStringGrid grid;
    GridModel model(grid);
    TColSet numCols;
    SetupFleetTable(grid, numCols);
    grid.SetCell(kColNameShip, 1, "Kite");
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NameShip"));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Text"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model.CornerData(Qt::DisplayRole).toString(), QStringLiteral("N"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Kite"));

    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy corner(&model, &GridModel::CornerChanged);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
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
    QCOMPARE(grid.Cell(1, 1), std::string("\xA8\xE6 \xB9\x35"));
    QCOMPARE(model.data(cell).toString(), QStringLiteral("Ёж №5"));
    QVERIFY(!model.setData(cell, QStringLiteral("ship 中")));
    QCOMPARE(grid.Cell(1, 1), std::string("\xA8\xE6 \xB9\x35"));
}

void GridModelTest::editableOnlyWithEditingOption() {
    kvStringGrid grid;
    GridModel model(grid);
    const QModelIndex cell = model.index(0, 0);
    QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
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
    TColSet numCols;
    SetupFleetTable(grid, numCols);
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
    QCOMPARE(moved.at(0).at(0).toModelIndex(), model.index(2, 0));

    moved.clear();
    model.SetCurrentIndex(model.index(1, 1));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(moved.count(), 0); // the view's own move is not echoed back

    grid.SetRowCount(1);
    QVERIFY(!model.CurrentIndex().isValid());
}

QTEST_GUILESS_MAIN(GridModelTest)
#include "grid_model_test.moc"
