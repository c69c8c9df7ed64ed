#include "app/cell_delegate.h"

#include "app/cp1251_validator.h"
#include "app/grid_model.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QToolTip>

#include <algorithm>

namespace kel {

namespace {

// The side of a marked cell's red corner, in pixels.
constexpr int kMarkCorner = 6;

} // namespace

QList<QKeySequence> UndoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Z)};
}

QList<QKeySequence> RedoKeys() {
    return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

CellDelegate::CellDelegate(QAbstractItemModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setValidator(new Cp1251Validator(editor));
    // A refused key would otherwise do nothing at all, with no word why.
    connect(editor, &QLineEdit::inputRejected, editor, [editor] {
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())),
                           QString::fromUtf8(kRefusedCharHint), editor);
    });
    const QPersistentModelIndex cell(index);
    QAbstractItemModel* model = &model_;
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
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data(kNumberMarkRole).toInt() == 0)
        return;
    // Seen on a selected cell too, where the text takes the highlight's colour.
    const QRect& r = option.rect;
    const int side = std::min(kMarkCorner, r.height() / 2);
    const QPoint corner[] = {
        {r.right() + 1 - side, r.top()}, {r.right() + 1, r.top()}, {r.right() + 1, r.top() + side}};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(kMarkColour));
    painter->drawPolygon(corner, 3);
    painter->restore();
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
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
            emit EditorPaste(editor);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace kel
