#include "app/cell_delegate.h"

#include "app/cp1251_validator.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

namespace kel {

CellDelegate::CellDelegate(QAbstractItemModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setValidator(new Cp1251Validator(editor));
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
