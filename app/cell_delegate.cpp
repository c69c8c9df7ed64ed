/*
 * Holds the free helpers for the grid's colours, tooltips and undo keys, and the delegate that
 * edits and paints cells. Typed text goes from the line edit through the validator into the model;
 * when the view then calls setEditorData with the same text, the comparison there ends the round
 * trip. Painting goes in layers: the style's cell, then the ring, then the mark. While an editor
 * is open, eventFilter sees its keys first and keeps undo, redo and paste from it.
 */
#include "app/cell_delegate.h"

#include "app/cp1251_validator.h"
#include "app/grid_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace kel {

namespace {

// The side of a marked cell's corner, in pixels: larger on a selected cell, where it is all
// that tells the mark.
constexpr int kMarkCorner = 6;
constexpr int kMarkCornerSelected = 9;
// The width of the ring round the current cell, in pixels.
constexpr int kRingWidth = 2;

void PaintMark(QPainter& painter, const QRect& r, bool selected) {
    // Half the height is the ceiling, so a low row is not filled by its mark: a selected cell 10
    // pixels high gets a side of 5, not 9.
    const int side = std::min(selected ? kMarkCornerSelected : kMarkCorner, r.height() / 2);
    // QRect::right() is left + width - 1, so the 1 added puts the triangle's upright side on the
    // cell's true edge.
    const QPoint corner[] = {
        {r.right() + 1 - side, r.top()}, {r.right() + 1, r.top()}, {r.right() + 1, r.top() + side}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(selected ? kMarkOnSelection : kMarkColour));
    painter.drawPolygon(corner, 3);
    painter.restore();
}

void PaintRing(QPainter& painter, const QRect& r, bool selected) {
    painter.save();
    QPen pen(QColor(selected ? kRingOnSelection : kRingOnSilver), kRingWidth);
    // Mitred joins keep the ring's corners square; Qt's default join would bevel them.
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: a 2-pixel ring inside the cell.
    painter.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    painter.restore();
}

} // namespace

void UseSilverColours(QPalette& palette) {
    palette.setColor(QPalette::Base, QColor(kSilver));
    palette.setColor(QPalette::Text, QColor(kTextOnSilver));
    palette.setColor(QPalette::Highlight, QColor(kSelection));
    palette.setColor(QPalette::HighlightedText, QColor(kTextOnSelection));
}

void ShowCellToolTip(const QPoint& global, const QString& text, QWidget* widget,
                     const QRect& rect) {
    // An empty text also takes away a tooltip left over from a neighbouring cell.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, Qt::convertFromPlainText(text), widget, rect);
}

QList<QKeySequence> UndoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
}

QList<QKeySequence> RedoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

// Only a reference to the model is kept, so the model must outlive the delegate and its open
// editors.
CellDelegate::CellDelegate(QAbstractItemModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The editor is the validator's parent, so the two are destroyed together.
    editor->setValidator(new Cp1251Validator(editor));
    // A refused key would otherwise do nothing at all, with no word why.
    connect(editor, &QLineEdit::inputRejected, editor, [editor] {
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())),
                           QString::fromUtf8(kRefusedCharHint), editor);
    });
    // A persistent index follows its cell when rows are inserted or removed and turns invalid when
    // the cell goes; a plain index could end up pointing at another row.
    const QPersistentModelIndex cell(index);
    QAbstractItemModel* model = &model_;
    // textEdited fires for the user's changes but not for setText, so filling the editor in
    // setEditorData writes nothing back to the model.
    connect(editor, &QLineEdit::textEdited, editor, [model, cell](const QString& text) {
        if (cell.isValid())
            model->setData(cell, text, Qt::EditRole);
    });
    return editor;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text)
        line->setText(text);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The style's own focus frame is drawn in the selection's colour, unseen on a selected cell.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    // The base class fills the background and draws the text, so it must come first or it would
    // cover the ring and the mark.
    QStyledItemDelegate::paint(painter, plain, index);
    const bool selected = option.state & QStyle::State_Selected;
    if (option.state & QStyle::State_HasFocus)
        PaintRing(*painter, option.rect, selected);
    // Over the ring, whole.
    if (index.data(kNumberMarkRole).toInt() != 0)
        PaintMark(*painter, option.rect, selected);
}

QString CellDelegate::ToolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The room the style leaves the text, as it lays the text out when it paints.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // Qt's common style keeps this margin free on both sides of the text. With a margin of 3 and a
    // text rectangle of 100 pixels, a text wider than 94 counts as cut.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // A shown text that differs from the edited one counts as cut even if it fits.
    const bool cut = item.text != index.data(Qt::EditRole).toString() ||
                     item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    QStringList lines;
    if (cut)
        lines << item.text;
    const QString mark = index.data(Qt::ToolTipRole).toString();
    if (!mark.isEmpty())
        lines << mark;
    return lines.join(QLatin1Char('\n'));
}

bool CellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The event counts as handled even when there is nothing to show, so the base class puts up no
    // tooltip of its own.
    ShowCellToolTip(event->globalPos(), ToolTip(option, index), view, option.rect);
    return true;
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a line edit
    // would accept the undo keys for itself. Returning true keeps the event from the editor, and
    // ignoring it leaves the key to the shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        if (UndoKeys().contains(key) || RedoKeys().contains(key)) {
            event->ignore(); // not the editor's: the window's shortcut takes it
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        if (auto* editor = qobject_cast<QLineEdit*>(object)) {
            // Returning true after the signal stops the line edit from pasting too, so the text
            // arrives only if a listener puts it there.
            emit EditorPaste(editor);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace kel
