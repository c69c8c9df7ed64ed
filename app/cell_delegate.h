#pragma once
// CellDelegate: the grid's in-place editor and the painting of its cells. Every change in the
// editor is written into the cell at once, so a command started in the middle of an edit sees
// the text typed so far. A character that Windows-1251 cannot hold is refused, with a hint why.
// A cell whose number counts as 0 gets a red corner.

#include <QKeySequence>
#include <QList>
#include <QStyledItemDelegate>

class QLineEdit;

namespace kel {

// The keys of the window's undo and redo. The editor leaves them to the window, which undoes
// the editor's own text first and the table's changes after it.
QList<QKeySequence> UndoKeys();
QList<QKeySequence> RedoKeys();

// Shown under the editor when a typed or pasted character has no place in Windows-1251.
inline constexpr char kRefusedCharHint[] =
    "Этого символа нет в кодировке Windows-1251: в таблицу его не записать";

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CellDelegate(QAbstractItemModel& model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // Leaves the editor alone when it already shows the cell's text: the editor's own changes
    // come back this way, and resetting the text would move the cursor.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  signals:
    // The paste key in an open editor: the listener pastes instead of the editor.
    void EditorPaste(QLineEdit* editor);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    QAbstractItemModel& model_;
};

} // namespace kel
