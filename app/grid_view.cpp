/*
 * Shows the grid model as a table and turns keys and mouse actions into moves, edits and signals.
 * Sizes and the current cell are the model's: the view hands over what the user drags or picks,
 * and ApplyWidths, ApplyHeight and FollowCurrent put in place what the model reports. An event
 * filter on the headers and the corner adds heading clicks, a left column that can be dragged, and
 * a corner with text. The cell editor opens through edit() and closes through closeEditor(), which
 * announce it by signals.
 */
#include "app/grid_view.h"

#include "app/cell_delegate.h"
#include "app/grid_header.h"
#include "app/grid_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>
#include <limits>
#include <utility>

namespace kel {

namespace {

// How near the right border of column 0 the pointer grabs it, in pixels.
constexpr int kGrabMargin = 3;

} // namespace

GridView::GridView(GridModel& model, QWidget* parent) : QTableView(parent), model_(model) {
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setModel(&model_);
    auto* delegate = new CellDelegate(model_, this);
    setItemDelegate(delegate);
    connect(delegate, &CellDelegate::EditorPaste, this, &GridView::EditorPaste);

    setSelectionMode(ContiguousSelection);
    setSelectionBehavior(SelectItems);
    setEditTriggers(AnyKeyPressed | EditKeyPressed | DoubleClicked);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionsClickable(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setMinimumSectionSize(1);
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint pos) {
            // The current cell moves first, so that a command picked from the menu finds the
            // heading's row or column current.
            MoveToHeading(header->orientation(), header->logicalIndexAt(pos));
            emit MenuRequested(header->viewport()->mapToGlobal(pos));
        });
    }
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->viewport()->installEventFilter(this);
    // Without tracking, moves arrive only while a button is down, and the pointer could not change
    // shape over the border.
    verticalHeader()->viewport()->setMouseTracking(true);
    horizontalHeader()->viewport()->installEventFilter(this);

    // QTableView offers no access to its corner button, so it is looked up among the direct
    // children; the uses of corner_ allow for finding none.
    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_)
        corner_->installEventFilter(this);

    // resizeSection in ApplyWidths raises this signal too; applying_ keeps those widths from being
    // written back to the model they came from.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int /*oldSize*/, int newSize) {
                if (!applying_)
                    model_.SetColWidth(section + 1, newSize);
            });
    // Connected after setModel, which gives the view a new selection model; a connection to an
    // earlier one would hear nothing.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { model_.SetCurrentIndex(current); });
    connect(&model_, &GridModel::WidthsChanged, this, &GridView::ApplyWidths);
    connect(&model_, &GridModel::HeightChanged, this, &GridView::ApplyHeight);
    connect(&model_, &GridModel::CurrentMoved, this, &GridView::FollowCurrent);
    connect(&model_, &GridModel::CornerChanged, this, [this] {
        if (corner_)
            corner_->update();
    });

    // The signals tell of later changes, so the state the model already has is fetched once by
    // hand.
    ApplyWidths();
    ApplyHeight();
    FollowCurrent(model_.CurrentIndex());
}

// The answer counts in the store's numbers, headings included: items in rows 0 to 2 of column 1
// give left 2, top 1, right 2, bottom 3. With nothing selected the current cell stands for the
// selection, and without one either there is no range.
std::optional<CellRange> GridView::SelectedCells() const {
    QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        if (!currentIndex().isValid())
            return std::nullopt;
        selection.select(currentIndex(), currentIndex());
    }
    constexpr int kFar = std::numeric_limits<int>::max();
    // The bounds start inside out, so the first range sets all four; the selection holds at least
    // one range by now.
    CellRange cells{kFar, kFar, -1, -1};
    for (const QItemSelectionRange& range : selection) {
        cells.left = std::min(cells.left, range.left() + StringGrid::FixedCols);
        cells.top = std::min(cells.top, range.top() + StringGrid::FixedRows);
        cells.right = std::max(cells.right, range.right() + StringGrid::FixedCols);
        cells.bottom = std::max(cells.bottom, range.bottom() + StringGrid::FixedRows);
    }
    return cells;
}

QLineEdit* GridView::Editor() const {
    return state() == EditingState ? qobject_cast<QLineEdit*>(indexWidget(currentIndex()))
                                   : nullptr;
}

void GridView::EndEdit() {
    if (QLineEdit* editor = Editor()) {
        // Committed first, because closing with NoHint does not store the text. If the model
        // refuses the text, the editor closes all the same.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Called on every move of the current cell too, where it opens nothing.
    const bool opening = state() != EditingState && (index.flags() & Qt::ItemIsEditable) &&
                         (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opening)
        emit EditStarting();
    const bool result = QTableView::edit(index, trigger, event);
    // EditStarting went out before Qt tried to open the editor; when none came of it, this takes
    // the announcement back.
    if (opening && state() != EditingState)
        emit EditEnded(false);
    return result;
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Taken before the base call changes it, so a further call for an editor already closed sends
    // no second EditEnded.
    const bool wasEditing = state() == EditingState;
    // Tab in the editor ends the edit and, as outside it, takes the focus out of the grid.
    const bool tab = hint == QAbstractItemDelegate::EditNextItem ||
                     hint == QAbstractItemDelegate::EditPreviousItem;
    // Passed on unchanged, the two Tab hints would make Qt open the editor of a neighbouring cell.
    QTableView::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    if (tab)
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
    if (wasEditing && state() != EditingState)
        emit EditEnded(hint == QAbstractItemDelegate::RevertModelCache);
}

void GridView::ScrollToRow(int row) {
    // The current column is kept, so the view has no need to scroll sideways; with no current
    // cell, column -1 becomes 0.
    const QModelIndex target =
        model_.index(row - StringGrid::FixedRows, std::max(currentIndex().column(), 0));
    if (target.isValid())
        scrollTo(target, EnsureVisible);
}

bool GridView::HasKeyboard() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void GridView::TakeKeyboardBack() {
    // A released editor is hidden at once but deleted later, and keeps the focus till then.
    const QWidget* focus = QApplication::focusWidget();
    // A visible widget with the focus inside the viewport is an editor in use, and keeps it.
    if (focus && focus->isVisible() && viewport()->isAncestorOf(focus))
        return;
    // Left in EditingState after its editor is gone, the view would no longer open one on Enter,
    // as keyPressEvent tests the state.
    if (state() == EditingState)
        setState(NoState);
    setFocus(Qt::OtherFocusReason);
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
    emit MenuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : KeyboardMenuPos());
}

// The row's cell in the current column, or the column's cell in the current row. Inside the
// selection the selection stays, so that a command on the range still has it.
void GridView::MoveToHeading(Qt::Orientation orientation, int section) {
    const QModelIndex current = currentIndex();
    const QModelIndex target = orientation == Qt::Vertical
                                   ? model_.index(section, std::max(current.column(), 0))
                                   : model_.index(std::max(current.row(), 0), section);
    // A click past the last heading gives section -1 and so no valid target: the current cell
    // stays.
    if (!target.isValid())
        return;
    selectionModel()->setCurrentIndex(target, selectionModel()->isSelected(target)
                                                  ? QItemSelectionModel::NoUpdate
                                                  : QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
}

// Measures the text in all rows but asks the delegate for the full size once, for the widest row,
// which keeps a long table affordable. The -1 tells Qt that there is no hint.
int GridView::sizeHintForColumn(int column) const {
    if (column < 0 || column >= model_.columnCount() || model_.rowCount() == 0)
        return -1;
    const QFontMetrics metrics(font());
    // Below any real width, so row 0 is taken even when the texts are all empty; of equal widths
    // the first row stays.
    int widest = -1;
    int widestRow = 0;
    for (int row = 0; row < model_.rowCount(); ++row) {
        const int width =
            metrics.horizontalAdvance(model_.index(row, column).data(Qt::DisplayRole).toString());
        if (width > widest) {
            widest = width;
            widestRow = row;
        }
    }
    // The style's margins round the text, and the grid line.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = model_.index(widestRow, column);
    return itemDelegateForIndex(index)->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
}

// Where the keyboard lands on a marked cell, its message shows as under the pointer.
void GridView::ShowMarkOfCurrent() {
    const QModelIndex current = currentIndex();
    const auto* delegate = qobject_cast<const CellDelegate*>(itemDelegateForIndex(current));
    // An unmarked cell also takes down the message left by the cell before it.
    if (!current.isValid() || !delegate || current.data(kNumberMarkRole).toInt() == 0) {
        QToolTip::hideText();
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(current);
    ShowCellToolTip(viewport()->mapToGlobal(option.rect.bottomLeft()),
                    delegate->ToolTip(option, current), viewport(), option.rect);
}

QPoint GridView::KeyboardMenuPos() const {
    // With no current cell the rectangle is invalid, and the menu opens at the middle of the view.
    const QRect cell = visualRect(currentIndex());
    return viewport()->mapToGlobal(cell.isValid() ? cell.center() : viewport()->rect().center());
}

void GridView::ApplyWidths() {
    applying_ = true;
    for (int section = 0; section < model_.columnCount(); ++section)
        horizontalHeader()->resizeSection(section, model_.ColWidth(section + 1));
    applying_ = false;
    // Column 0 is the vertical header itself and no section of the horizontal one, so its width is
    // set on the widget.
    verticalHeader()->setFixedWidth(model_.ColWidth(0));
    updateGeometries();
}

void GridView::ApplyHeight() {
    const int height = model_.RowHeight();
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
    updateGeometries();
}

void GridView::FollowCurrent(const QModelIndex& current) {
    // clear() drops the current index as well as the selection; the invalid index that this sends
    // back to the model is ignored there.
    if (!current.isValid()) {
        selectionModel()->clear();
        return;
    }
    // A move from the store replaces any selected range by the one cell. Moves the user makes here
    // are not reported back by the model, so a range being selected is not collapsed by this.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        emit MenuRequested(KeyboardMenuPos());
        return;
    }
    // Enter opens the editor as F2 does; inside the editor it ends the edit.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // When edit() opens nothing, as with editing switched off, the key goes on to Qt's handling
    // below.
    if (enter && state() != EditingState && currentIndex().isValid() &&
        edit(currentIndex(), EditKeyPressed, event))
        return;
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Told by comparing before and after, so a key that moved nothing or opened an editor shows no
    // message.
    if (currentIndex() != before && state() != EditingState)
        ShowMarkOfCurrent();
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the button from painting over the corner drawn here.
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner();
        return true;
    }
    const QEvent::Type type = event->type();
    const bool button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    // The type tests come before the cast, which holds for mouse events alone. What SizeLeftColumn
    // does not use goes on to the header.
    if (watched == verticalHeader()->viewport() &&
        (button || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) &&
        SizeLeftColumn(static_cast<QMouseEvent&>(*event)))
        return true;
    // Double clicks are not taken here, so on a border they still reach the header.
    if (watched == horizontalHeader()->viewport() && button &&
        ClickHeading(static_cast<QMouseEvent&>(*event)))
        return true;
    return QTableView::eventFilter(watched, event);
}

// A press and a release of the left button on the same heading, away from the borders that the
// header itself drags. The sections are not clickable, so the header selects nothing of its own.
bool GridView::ClickHeading(QMouseEvent& event) {
    QHeaderView* header = horizontalHeader();
    const int x = qRound(event.position().x());
    const int section = header->logicalIndexAt(x);
    // Another button, or a place past the last heading, also forgets an earlier press, so a later
    // release cannot complete it.
    if (event.button() != Qt::LeftButton || section < 0) {
        pressedHeading_ = -1;
        return false;
    }
    if (event.type() == QEvent::MouseButtonPress) {
        const int left = header->sectionViewportPosition(section);
        const int right = left + header->sectionSize(section);
        const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
        // With a heading from x 100, 80 wide, and a grip of 4, presses at 100 to 103 and 176 to
        // 179 are left to the header for dragging; 104 to 175 can start a click.
        const bool onBorder = x < left + grip || x >= right - grip;
        pressedHeading_ = onBorder ? -1 : section;
        return !onBorder;
    }
    // The release clears the press whatever the outcome. A double click sends press, release,
    // double click, release: the first release used up the press, so the last one reports no
    // second click.
    const bool clicked = std::exchange(pressedHeading_, -1) == section;
    if (!clicked)
        return false;
    if (event.modifiers() & Qt::ControlModifier)
        SelectWholeColumn(section);
    else
        emit HeadingClicked(section + 1);
    return true;
}

// The column's data cells, its top one current.
void GridView::SelectWholeColumn(int section) {
    const int rows = model()->rowCount();
    if (rows == 0)
        return;
    const QModelIndex top = model()->index(0, section);
    // The current cell moves without touching the selection, then the whole column replaces the
    // selection in one step.
    selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(top, model()->index(rows - 1, section)),
                             QItemSelectionModel::ClearAndSelect);
}

void GridView::ShowSortMark(int col, bool descending) {
    QHeaderView* header = horizontalHeader();
    // Columns are the store's: 3 marks section 2, while 0, the left column, has no section here
    // and hides the arrow.
    header->setSortIndicatorShown(col >= 1);
    if (col >= 1)
        header->setSortIndicator(col - 1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->viewport()->update();
}

void GridView::PaintCorner() {
    QStylePainter painter(corner_);
    const QString text = model_.CornerData(Qt::DisplayRole).toString();
    if (PaintHighlightedHeading(painter, corner_->rect(), text,
                                model_.CornerData(Qt::BackgroundRole),
                                model_.CornerData(Qt::ForegroundRole)))
        return;
    QStyleOptionHeader option;
    // Drawn as a heading of the header row: the corner button itself is disabled.
    option.initFrom(horizontalHeader());
    // initFrom has copied the header's own rectangle, so the corner's is set after it.
    option.rect = corner_->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.state |= QStyle::State_Raised | QStyle::State_Horizontal;
    option.text = text;
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    painter.drawControl(QStyle::CE_Header, option);
}

// Column 0 is the vertical header; its right border is dragged here as the other columns' are
// in the horizontal header.
bool GridView::SizeLeftColumn(QMouseEvent& event) {
    QWidget* area = verticalHeader()->viewport();
    const int x = qRound(event.position().x());
    // In a column 60 pixels wide, x from 57 on grabs the border.
    const bool onBorder = x >= area->width() - kGrabMargin;
    switch (event.type()) {
    case QEvent::MouseButtonDblClick:
        if (!onBorder || event.button() != Qt::LeftButton)
            return false;
        model_.SetColWidth(0, LeftColumnFit());
        return true;
    case QEvent::MouseButtonPress:
        // Remembered until a button is released, since during a drag the pointer may be far from
        // the border.
        sizingLeftColumn_ = onBorder && event.button() == Qt::LeftButton;
        return sizingLeftColumn_;
    case QEvent::MouseMove:
        if (sizingLeftColumn_) {
            // The column starts at 0, so the pointer's x is its new width. It stops at 4 pixels,
            // which leaves a border to grab again; the model's WidthsChanged then resizes the
            // header.
            model_.SetColWidth(0, std::max(x, kGrabMargin + 1));
            return true;
        }
        if (onBorder)
            area->setCursor(Qt::SplitHCursor);
        else
            area->unsetCursor();
        return false;
    // The filter lets four mouse types through, so this is the release. It is swallowed when it
    // ends a drag, and passed on otherwise.
    default: {
        const bool wasSizing = sizingLeftColumn_;
        sizingLeftColumn_ = false;
        return wasSizing;
    }
    }
}

// The widest of the row headings and the corner, with the margins the style gives a heading.
int GridView::LeftColumnFit() const {
    const QFontMetrics metrics(verticalHeader()->font());
    int widest = metrics.horizontalAdvance(model_.CornerData(Qt::DisplayRole).toString());
    for (int row = 0; row < model_.rowCount(); ++row)
        widest = std::max(
            widest, metrics.horizontalAdvance(model_.headerData(row, Qt::Vertical).toString()));
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, verticalHeader());
    // A widest text of 40 with a style margin of 4 gives 40 + 8 + 2 = 50.
    return widest + 2 * margin + 2;
}

} // namespace kel
