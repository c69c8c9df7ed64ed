#include "app/cell_delegate.h"

#include "app/cp1251_validator.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QToolTip>

namespace kel {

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

} // namespace kel
