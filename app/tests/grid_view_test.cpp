/*
 * Drives a real GridView with sent mouse, menu and tooltip events and checks what reaches the
 * store: the current cell, the selection and the column widths. ShownTable ties grid, model and
 * view together and translates the store's (column, row) into the view's indexes and rectangles.
 * The tests act on the viewports of the view and its headers, since these receive the mouse
 * events.
 */
#include "app/cell_delegate.h"
#include "app/grid_model.h"
#include "app/grid_view.h"
#include "app/qt_text.h"
#include "table/fleet_table.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace kel;

namespace {

// The set-up fleet table in a view of its own, shown.
struct ShownTable {
    // Declared in order of dependence, so that the view is destroyed before its model and the
    // model before the grid.
    kvStringGrid grid;
    std::unique_ptr<GridModel> model;
    std::unique_ptr<GridView> view;

    // `rows` counts the header row too: 7 gives six rows of cells.
    explicit ShownTable(int rows) {
        SetupFleetTable(grid);
        grid.SetRowCount(rows);
        grid.SetOptions(grid.Options() | goEditing);
        model = std::make_unique<GridModel>(grid);
        view = std::make_unique<GridView>(*model);
        view->resize(500, 300);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("view not exposed");
    }
    // Takes store order, column first: Item(2, 1) is index(0, 1). Column 0 and row 0 are headers
    // and have no item.
    QModelIndex Item(int col, int row) const { return model->index(row - 1, col - 1); }
    QRect CellRect(int col, int row) const { return view->visualRect(Item(col, row)); }
    void Select(int left, int top, int right, int bottom) const {
        // The current cell is set first, because setting it changes the selection; the range
        // selected afterwards then stands, with the current cell in its top left corner.
        view->setCurrentIndex(Item(left, top));
        view->selectionModel()->select(QItemSelection(Item(left, top), Item(right, bottom)),
                                       QItemSelectionModel::ClearAndSelect);
    }
    std::pair<int, int> Current() const { return {grid.Col(), grid.Row()}; }
    // The selection as "left,top right,bottom" in the store's cells.
    QString Selected() const {
        const std::optional<CellRange> r = view->SelectedCells();
        return r ? QString("%1,%2 %3,%4").arg(r->left).arg(r->top).arg(r->right).arg(r->bottom)
                 : QString();
    }
};

// A right click as the window system delivers it: the press, then the menu's request.
void RightClick(QWidget* area, QPoint pos) {
    QTest::mousePress(area, Qt::RightButton, {}, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area->mapToGlobal(pos));
    QApplication::sendEvent(area, &event);
    QTest::mouseRelease(area, Qt::RightButton, {}, pos);
}

QString ToolTipAt(QWidget* area, QPoint pos) {
    QToolTip::hideText();
    // Sending the help event directly spares the wait for a hover; an empty result means that no
    // tip came up.
    QHelpEvent event(QEvent::ToolTip, pos, area->mapToGlobal(pos));
    QApplication::sendEvent(area, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class GridViewTest : public QObject {
    Q_OBJECT
  private slots:
    void rightClickMovesTheCurrentCellUnlessInsideTheSelection();
    void cutTextsShowWholeInTheirTooltip_data();
    void cutTextsShowWholeInTheirTooltip();
    void doubleClickOnABorderFitsTheColumn();
};

void GridViewTest::rightClickMovesTheCurrentCellUnlessInsideTheSelection() {
    ShownTable table(7);
    GridView& view = *table.view;
    QHeaderView* rows = view.verticalHeader();
    QHeaderView* cols = view.horizontalHeader();
    // Both helpers take store numbers and give a point 3 pixels into the section, in the header
    // viewport's coordinates.
    const auto rowPos = [&](int row) {
        return QPoint(rows->width() / 2, rows->sectionViewportPosition(row - 1) + 3);
    };
    const auto colPos = [&](int col) {
        return QPoint(cols->sectionViewportPosition(col - 1) + 3, cols->height() / 2);
    };
    table.Select(2, 1, 2, 1);

    RightClick(rows->viewport(), rowPos(3)); // the row's cell in the current column
    QCOMPARE(table.Current(), std::make_pair(2, 3));
    QCOMPARE(table.Selected(), QStringLiteral("2,3 2,3"));
    RightClick(cols->viewport(), colPos(4)); // the column's cell in the current row
    QCOMPARE(table.Current(), std::make_pair(4, 3));
    QCOMPARE(table.Selected(), QStringLiteral("4,3 4,3"));

    // Inside a range the range stays for the command, and the current cell still moves.
    const QString range = QStringLiteral("2,1 4,4");
    table.Select(2, 1, 4, 4);
    RightClick(rows->viewport(), rowPos(3));
    // Row 3 lies in the range's rows 1 to 4, and the current column is still 2, so the current
    // cell goes from (2, 1) to (2, 3).
    QCOMPARE(table.Current(), std::make_pair(2, 3));
    QCOMPARE(table.Selected(), range);
    RightClick(view.viewport(), table.CellRect(3, 2).center());
    QCOMPARE(table.Current(), std::make_pair(3, 2));
    QCOMPARE(table.Selected(), range);
    // Outside it, the click starts anew.
    RightClick(rows->viewport(), rowPos(6));
    // The previous click left column 3 current; with row 6 that makes (3, 6), below the range,
    // which is therefore dropped for the single cell.
    QCOMPARE(table.Current(), std::make_pair(3, 6));
    QCOMPARE(table.Selected(), QStringLiteral("3,6 3,6"));
    RightClick(view.viewport(), table.CellRect(5, 5).center());
    QCOMPARE(table.Current(), std::make_pair(5, 5));
    QCOMPARE(table.Selected(), QStringLiteral("5,5 5,5"));
}

void GridViewTest::cutTextsShowWholeInTheirTooltip_data() {
    // QtTest runs the test of the same name once per row below. The int casts match the declared
    // column type, which is checked when a value is added. An empty tip stands for no tooltip at
    // all.
    QTest::addColumn<int>("col");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("tip");
    const QString comma =
        QStringLiteral("Не число: считается как 0. Десятичный разделитель — точка");
    // Twice the shown limit, 600 characters: even the tooltip stops after 300 and the ellipsis.
    const QByteArray huge(2 * kShownChars, '7');
    QTest::newRow("fits") << int(kColCount) << QByteArray("12") << QString();
    QTest::newRow("cut_number") << int(kColCount) << QByteArray("2147483647")
                                << QStringLiteral("2147483647");
    QTest::newRow("cut_name") << int(kColNameShip) << QByteArray("Kite of the far reaches")
                              << QStringLiteral("Kite of the far reaches");
    QTest::newRow("longer_than_shown")
        << int(kColText) << huge << ToShownQString(std::string(huge.constData()));
    // Shown as the text it is, never read as rich text.
    QTest::newRow("rich_text_stays_text")
        << int(kColNameShip) << QByteArray("<img src=\"/dev/zero\">")
        << QStringLiteral("<img src=\"/dev/zero\">");
    // "1,5" fits its cell, so the tip holds only the note and the suggested number. In the next
    // row the text is cut as well and comes first, on a line of its own.
    QTest::newRow("marked") << int(kColMassShip) << QByteArray("1,5")
                            << comma + QStringLiteral(": «1.5»");
    QTest::newRow("marked_and_cut")
        << int(kColMassShip) << QByteArray("123456789,5")
        << QStringLiteral("123456789,5\n") + comma + QStringLiteral(": «123456789.5»");
}

void GridViewTest::cutTextsShowWholeInTheirTooltip() {
    QFETCH(int, col);
    QFETCH(QByteArray, text);
    QFETCH(QString, tip);
    ShownTable table(2);
    // 40 pixels are narrow enough to cut the long texts while "12" and "1,5" still fit.
    table.grid.SetColWidth(col, 40);
    table.grid.SetCell(col, 1, text.toStdString());
    // The tip is expected as plain text converted to rich text, which keeps the image tag literal.
    // An empty tip is compared as it is, since the conversion would wrap even that in paragraph
    // markup.
    QCOMPARE(ToolTipAt(table.view->viewport(), table.CellRect(col, 1).center()),
             tip.isEmpty() ? tip : Qt::convertFromPlainText(tip));
}

// Every row counts, not only those on screen; a text counts as far as the grid shows it.
void GridViewTest::doubleClickOnABorderFitsTheColumn() {
    ShownTable table(2000);
    kvStringGrid& grid = table.grid;
    GridView& view = *table.view;
    grid.SetCell(kColCount, 3, "12");
    // Far below the 300 pixel high view, so a fit that measured only visible rows would miss it.
    grid.SetCell(kColCount, 1500, "2147483647");
    grid.SetCell(kColText, 1999, std::string(3 * kShownChars, 'W'));
    grid.SetCell(0, 1999, "1999999");
    QHeaderView* header = view.horizontalHeader();
    // The last pixel inside the section. The position is read at each call, because fitting one
    // column shifts those to its right.
    const auto border = [&](int col) {
        return QPoint(header->sectionViewportPosition(col - 1) + header->sectionSize(col - 1) - 1,
                      header->height() / 2);
    };
    const QFontMetrics metrics(view.font());
    const struct {
        int col;
        QString widest;
    } columns[] = {
        {kColCount, QStringLiteral("2147483647")},
        {kColText, ToShownQString(grid.Cell(kColText, 1999))},
    };
    for (const auto& column : columns) {
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, border(column.col));
        const int width = grid.ColWidth(column.col);
        QVERIFY2(width > metrics.horizontalAdvance(column.widest), qPrintable(column.widest));
        // The upper bound catches a width taken from the whole 900 characters instead of the 300
        // shown with their ellipsis.
        QVERIFY(width < metrics.horizontalAdvance(column.widest) + 20);
        QCOMPARE(header->sectionSize(column.col - 1), width);
    }
    // The cell must be on screen to be pointed at; now that its column fits, it must have no
    // tooltip.
    view.scrollTo(table.Item(kColCount, 1500));
    QCOMPARE(ToolTipAt(view.viewport(), view.visualRect(table.Item(kColCount, 1500)).center()),
             QString());

    // Column 0, the row numbers, has its border at the right of the number column.
    QWidget* numbers = view.verticalHeader()->viewport();
    // Any height will do, as the right edge belongs to the whole number column. Its widest text,
    // "1999999", stands in row 1999, again out of view.
    QTest::mouseDClick(numbers, Qt::LeftButton, {}, QPoint(numbers->width() - 1, 5));
    const int width = grid.ColWidth(0);
    QVERIFY(width > metrics.horizontalAdvance(QStringLiteral("1999999")));
    QVERIFY(width < metrics.horizontalAdvance(QStringLiteral("1999999")) + 20);
}

// Widgets and tooltips need a full QApplication, which this macro creates.
QTEST_MAIN(GridViewTest)
#include "grid_view_test.moc"
