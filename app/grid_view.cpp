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

#include <algorithm>
#include <limits>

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
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionsClickable(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setMinimumSectionSize(1);
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint pos) {
            emit MenuRequested(header->viewport()->mapToGlobal(pos));
        });
    }
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->setMouseTracking(true);

    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_)
        corner_->installEventFilter(this);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int /*oldSize*/, int newSize) {
                if (!applying_)
                    model_.SetColWidth(section + 1, newSize);
            });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { model_.SetCurrentIndex(current); });
    connect(&model_, &GridModel::WidthsChanged, this, &GridView::ApplyWidths);
    connect(&model_, &GridModel::HeightChanged, this, &GridView::ApplyHeight);
    connect(&model_, &GridModel::CurrentMoved, this, &GridView::FollowCurrent);
    connect(&model_, &GridModel::CornerChanged, this, [this] {
        if (corner_)
            corner_->update();
    });

    ApplyWidths();
    ApplyHeight();
    FollowCurrent(model_.CurrentIndex());
}

std::optional<CellRange> GridView::SelectedCells() const {
    QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        if (!currentIndex().isValid())
            return std::nullopt;
        selection.select(currentIndex(), currentIndex());
    }
    constexpr int kFar = std::numeric_limits<int>::max();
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
    if (opening && state() != EditingState)
        emit EditEnded(false);
    return result;
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool wasEditing = state() == EditingState;
    QTableView::closeEditor(editor, hint);
    // Tab has already opened the next cell's editor, which started an edit of its own.
    if (wasEditing && state() != EditingState)
        emit EditEnded(hint == QAbstractItemDelegate::RevertModelCache);
}

bool GridView::HasKeyboard() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void GridView::TakeKeyboardBack() {
    // A released editor is hidden at once but deleted later, and keeps the focus till then.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->isVisible() && viewport()->isAncestorOf(focus))
        return;
    if (state() == EditingState)
        setState(NoState);
    setFocus(Qt::OtherFocusReason);
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
    emit MenuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : KeyboardMenuPos());
}

QPoint GridView::KeyboardMenuPos() const {
    const QRect cell = visualRect(currentIndex());
    return viewport()->mapToGlobal(cell.isValid() ? cell.center() : viewport()->rect().center());
}

void GridView::ApplyWidths() {
    applying_ = true;
    for (int section = 0; section < model_.columnCount(); ++section)
        horizontalHeader()->resizeSection(section, model_.ColWidth(section + 1));
    applying_ = false;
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
    if (!current.isValid()) {
        selectionModel()->clear();
        return;
    }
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
    if (enter && state() != EditingState && currentIndex().isValid() &&
        edit(currentIndex(), EditKeyPressed, event))
        return;
    QTableView::keyPressEvent(event);
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner();
        return true;
    }
    if (watched == verticalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (SizeLeftColumn(static_cast<QMouseEvent&>(*event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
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
    const bool onBorder = x >= area->width() - kGrabMargin;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        sizingLeftColumn_ = onBorder && event.button() == Qt::LeftButton;
        return sizingLeftColumn_;
    case QEvent::MouseMove:
        if (sizingLeftColumn_) {
            model_.SetColWidth(0, std::max(x, kGrabMargin + 1));
            return true;
        }
        if (onBorder)
            area->setCursor(Qt::SplitHCursor);
        else
            area->unsetCursor();
        return false;
    default: {
        const bool wasSizing = sizingLeftColumn_;
        sizingLeftColumn_ = false;
        return wasSizing;
    }
    }
}

} // namespace kel
