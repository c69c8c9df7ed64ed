/*
 * Presents the cell store to Qt's views and turns the store's notifications into model signals. An
 * edit goes through setData into the store, whose notification then tells the views, so setData
 * sends no signal itself. Outside a batch a change is passed on at once; inside one it widens a
 * span, sent when the last batch ends or before rows or columns come or go. The current cell
 * travels both ways, and two flags keep one direction from echoing the other.
 */
#include "app/grid_model.h"

#include "app/qt_text.h"
#include "table/number_marks.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <utility>

namespace kel {

namespace {

// Every role a cell's text decides, its number mark included.
const QList<int>& CellRoles() {
    static const QList<int> roles = {Qt::DisplayRole,    Qt::EditRole,
                                     kNumberMarkRole,    Qt::ToolTipRole,
                                     Qt::ForegroundRole, Qt::AccessibleDescriptionRole};
    return roles;
}

} // namespace

GridModel::GridModel(kvStringGrid& grid, NumberSeparators locale, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), locale_(std::move(locale)) {
    grid_.AddObserver(this);
}

GridModel::~GridModel() {
    grid_.RemoveObserver(this);
}

GridModel::Batch::Batch(GridModel& model) : model_(model) {
    ++model_.batches_;
}

GridModel::Batch::~Batch() {
    // Batches may nest: with two alive, the first to end takes the count from 2 to 1 and sends
    // nothing. The count is already 0 when the signals go out, so a change made by a slot
    // meanwhile is sent directly.
    if (--model_.batches_ > 0)
        return;
    model_.SendGathered();
    // The position is read here, not when the move was noted, so several moves give one report of
    // the final cell.
    if (std::exchange(model_.currentMoved_, false))
        emit model_.CurrentMoved(model_.CurrentIndex());
}

void GridModel::Span::Add(int i) {
    first = std::min(first, i);
    last = std::max(last, i);
}

// Before rows or columns come or go, so that every gathered index is still valid.
void GridModel::SendGathered() {
    // One rectangle covers all gathered cells: changes at item (2, 1) and item (9, 4) report rows
    // 2 to 9 and columns 1 to 4, the untouched cells between them included.
    if (!changedRows_.Empty())
        emit dataChanged(index(changedRows_.first, changedCols_.first),
                         index(changedRows_.last, changedCols_.last), CellRoles());
    if (!colHeadings_.Empty())
        emit headerDataChanged(Qt::Horizontal, colHeadings_.first, colHeadings_.last);
    if (!rowHeadings_.Empty())
        emit headerDataChanged(Qt::Vertical, rowHeadings_.first, rowHeadings_.last);
    if (std::exchange(cornerChanged_, false))
        emit CornerChanged();
    changedRows_ = changedCols_ = rowHeadings_ = colHeadings_ = Span();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.RowCount() - StringGrid::FixedRows;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColCount() - StringGrid::FixedCols;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    // Past this check the index belongs to this model and lies in range, so the store is asked for
    // a cell that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == kNumberMarkRole || role == Qt::ToolTipRole || role == Qt::ForegroundRole ||
        role == Qt::AccessibleDescriptionRole)
        return CellMark(index.column() + 1, index.row() + 1, role);
    const std::string_view text = grid_.Cell(index.column() + 1, index.row() + 1);
    if (role == Qt::DisplayRole)
        return ToShownQString(text);
    if (role == Qt::EditRole)
        return ToQString(text);
    return {};
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Converted before the store is touched, so a refused text leaves the cell as it was.
    std::optional<std::string> text = ToCp1251(value.toString());
    if (!text)
        return false;
    grid_.SetCell(index.column() + 1, index.row() + 1, std::move(*text));
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Read from the store's options at each call, so a change of goEditing needs no copy kept in
    // step here.
    if (grid_.Options() & goEditing)
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? CellHeading(section + 1, 0, role)
                                                       : QVariant();
    return section >= 0 && section < rowCount() ? CellHeading(0, section + 1, role) : QVariant();
}

QVariant GridModel::CornerData(int role) const {
    return CellHeading(0, 0, role);
}

QVariant GridModel::CellHeading(int col, int row, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return ToShownQString(grid_.Cell(col, row));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
        grid_.TrimColsForSort(); // painting a heading stores the list back trimmed
        // The empty answer for the background makes PaintHighlightedHeading return false, and the
        // heading is then drawn the style's way.
        if (!grid_.IsSortHighlighted(col, row))
            return {};
        return QVariant(QBrush(role == Qt::BackgroundRole ? Qt::red : Qt::white));
    default:
        return {};
    }
}

// Worked out when a cell is painted or pointed at, never stored: only what is on screen costs.
QVariant GridModel::CellMark(int col, int row, int role) const {
    const NumberMark mark = MarkOfCell(grid_, col, row, locale_);
    // An empty variant leaves the colour to the view, and read as an int it is 0, the value for no
    // mark.
    if (mark == NumberMark::kNone)
        return {};
    switch (role) {
    case kNumberMarkRole:
        return int(mark);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return QString::fromStdString(MarkMessage(mark, grid_.Cell(col, row), locale_));
    default:
        return QBrush(QColor(kMarkColour));
    }
}

QModelIndex GridModel::CurrentIndex() const {
    return index(grid_.Row() - StringGrid::FixedRows, grid_.Col() - StringGrid::FixedCols);
}

void GridModel::SetCurrentIndex(const QModelIndex& index) {
    if (reshaping_ || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return;
    // Row and column are set in two steps. Without the flag, a move from item (0, 0) to (4, 2)
    // could be reported after the first step as (4, 0), and the view would be pulled there.
    followingView_ = true;
    grid_.SetRow(index.row() + 1);
    grid_.SetCol(index.column() + 1);
    followingView_ = false;
}

void GridModel::CellChanged(int col, int row) {
    // Corner, header row, left column and data cells are told to Qt by different signals, so each
    // area is gathered apart.
    if (batches_ > 0) {
        if (row == 0 && col == 0) {
            cornerChanged_ = true;
        } else if (row == 0) {
            colHeadings_.Add(col - 1);
        } else if (col == 0) {
            rowHeadings_.Add(row - 1);
        } else {
            changedRows_.Add(row - 1);
            changedCols_.Add(col - 1);
        }
        return;
    }
    if (row == 0 && col == 0) {
        emit CornerChanged();
    } else if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    } else if (col == 0) {
        emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
    } else {
        const QModelIndex cell = index(row - 1, col - 1);
        emit dataChanged(cell, cell, CellRoles());
    }
}

// A whole column at once (the restore): inside a batch one range, not one call a cell.
void GridModel::CellsChanged(int col, int firstRow, int count) {
    // Without a batch there are no spans to widen, so the observer's own handling of a range is
    // used.
    if (batches_ == 0 || count <= 0) {
        GridObserver::CellsChanged(col, firstRow, count);
        return;
    }
    // The header row belongs to another area than the rows below it, so it is noted on its own and
    // taken off the range.
    if (firstRow == 0) {
        CellChanged(col, 0);
        ++firstRow;
        --count;
    }
    if (count <= 0)
        return;
    Span& rows = col == 0 ? rowHeadings_ : changedRows_;
    rows.Add(firstRow - 1);
    // The last item row of the range: firstRow 0 with count 5 has become 1 with 4 by now, giving
    // items 0 to 3.
    rows.Add(firstRow + count - 2);
    if (col > 0)
        changedCols_.Add(col - 1);
}

// Item rows and columns are the store's minus the header row and column: a count of n gives
// items 0 .. n - 2.
void GridModel::RowCountAboutToChange(int oldCount, int newCount) {
    SendGathered();
    reshaping_ = true;
    // Rows come and go at the end: from 5 to 8 rows inserts items 4 to 6, and from 8 to 5 removes
    // the same ones. The counts must differ, as equal ones would give a last item before the
    // first.
    if (newCount > oldCount)
        beginInsertRows({}, oldCount - 1, newCount - 2);
    else
        beginRemoveRows({}, newCount - 1, oldCount - 2);
}

void GridModel::RowCountChanged(int oldCount, int newCount) {
    if (newCount > oldCount)
        endInsertRows();
    else
        endRemoveRows();
    // Lowered after Qt's end call, during which a view may still move its current index; then the
    // store's own cell is reported.
    reshaping_ = false;
    ReportCurrent();
}

void GridModel::ColCountAboutToChange(int oldCount, int newCount) {
    SendGathered();
    reshaping_ = true;
    if (newCount > oldCount)
        beginInsertColumns({}, oldCount - 1, newCount - 2);
    else
        beginRemoveColumns({}, newCount - 1, oldCount - 2);
}

void GridModel::ColCountChanged(int oldCount, int newCount) {
    if (newCount > oldCount)
        endInsertColumns();
    else
        endRemoveColumns();
    reshaping_ = false;
    // Sent before the current cell, so that the view has the new columns' widths when it scrolls
    // to that cell.
    emit WidthsChanged();
    ReportCurrent();
}

void GridModel::CurrentCellChanged(int /*col*/, int /*row*/) {
    if (!followingView_)
        ReportCurrent();
}

void GridModel::ReportCurrent() {
    if (batches_ > 0)
        currentMoved_ = true;
    else
        emit CurrentMoved(CurrentIndex());
}

} // namespace kel
