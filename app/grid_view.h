#pragma once
// GridView: the fleet table on screen. Shows a GridModel with the store's header row and left
// column as frozen headers (cell (0, 0) in the corner), edits cells in place, keeps column widths
// and the row height of the store, and keeps its current cell one with the store's. A right click
// on a heading moves the current cell to its row or column before the menu opens; a double click
// on a column's right border fits the column to its widest text. Tab leaves the grid.

#include "table/clipboard.h"

#include <QTableView>

#include <optional>

class QAbstractButton;
class QLineEdit;

namespace kel {

class GridModel;

class GridView : public QTableView {
    Q_OBJECT
  public:
    explicit GridView(GridModel& model, QWidget* parent = nullptr);
    // The public edit(index) slot stays public beside the override below.
    using QTableView::edit;

    // The bounding rectangle of the selection in the store's cells, or the current cell when
    // nothing is selected; nullopt while the table holds the header row alone. The headers take
    // no clicks, so the range never reaches into the header row or column 0.
    std::optional<CellRange> SelectedCells() const;

    // The open cell editor, or null.
    QLineEdit* Editor() const;
    // Ends an open edit as leaving the cell does, keeping its text.
    void EndEdit();

    // Scrolls store row `row` into view, as little as needed, leaving the current cell where it is.
    void ScrollToRow(int row);

    // Whether the keyboard focus is on the grid or its editor.
    bool HasKeyboard() const;
    // After a command: when the command removed the row being edited, the editor went with it;
    // the keys come back to the grid instead of to whatever widget is next.
    void TakeKeyboardBack();

    // The sort arrow of the header of the store's column `col` (none for -1), drawn when the
    // heading has room for it beside its text.
    void ShowSortMark(int col, bool descending);

  signals:
    // A click on the heading of the store's column `col` (>= 1), away from its borders, which
    // size the columns. Ctrl with the click selects the column instead.
    void HeadingClicked(int col);
    // Before an edit may open (the key that opens it is already typed into the cell), and after
    // it ended or did not open after all; Esc ends it cancelled.
    void EditStarting();
    void EditEnded(bool cancelled);
    // The grid's menu, asked for by a right click on the cells or the headers, by Shift+F10 or
    // by the Menu key; `global` is where it opens.
    void MenuRequested(const QPoint& global);
    // The paste key in the open cell editor, which leaves the paste to the listener.
    void EditorPaste(QLineEdit* editor);

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Over every row, not only those on screen, as far as the grid shows a text at all.
    int sizeHintForColumn(int column) const override;

  private:
    void ApplyWidths();
    void ApplyHeight();
    void FollowCurrent(const QModelIndex& current);
    void PaintCorner();
    QPoint KeyboardMenuPos() const;
    void MoveToHeading(Qt::Orientation orientation, int section);
    void ShowMarkOfCurrent();
    bool SizeLeftColumn(QMouseEvent& event);
    bool ClickHeading(QMouseEvent& event);
    void SelectWholeColumn(int section);
    int LeftColumnFit() const;

    GridModel& model_;
    QAbstractButton* corner_ = nullptr;
    bool applying_ = false;         // widths being set from the store, not by the user
    bool sizingLeftColumn_ = false; // the user drags the right border of column 0
    int pressedHeading_ = -1;       // the header section pressed for a click, or -1
};

} // namespace kel
