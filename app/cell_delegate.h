#pragma once
// CellDelegate: the grid's in-place editor and the painting of its cells. Every change in the
// editor is written into the cell at once, so a command started in the middle of an edit sees
// the text typed so far. A character that Windows-1251 cannot hold is refused, with a hint why.
// A cell whose number counts as 0 gets a red corner. A cell whose text is cut shows it whole in
// its tooltip.

#include <QKeySequence>
#include <QList>
#include <QRgb>
#include <QStyledItemDelegate>

class QLineEdit;
class QPalette;

namespace kel {

// The colours of the grid and the speed field, the same in every desktop theme: their background
// is silver, so the texts on it are chosen for silver and not taken from a theme that may be dark.
inline constexpr QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);
inline constexpr QRgb kTextOnSilver = qRgb(0x00, 0x00, 0x00);
inline constexpr QRgb kSelection = qRgb(0x00, 0x00, 0x80);
inline constexpr QRgb kTextOnSelection = qRgb(0xFF, 0xFF, 0xFF);
// The ring round the current cell: white on a selected cell, black on silver.
inline constexpr QRgb kRingOnSelection = qRgb(0xFF, 0xFF, 0xFF);
inline constexpr QRgb kRingOnSilver = qRgb(0x00, 0x00, 0x00);
// A marked cell's corner where the cell is selected.
inline constexpr QRgb kMarkOnSelection = qRgb(0xFF, 0xD7, 0x00);

// Gives `palette` the colours above, in every colour group.
void UseSilverColours(QPalette& palette);

// Shows a cell's tooltip as the plain text it is: a cell's text is the user's, and read as rich
// text it could ask to load an image from any file.
void ShowCellToolTip(const QPoint& global, const QString& text, QWidget* widget, const QRect& rect);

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
    // The tooltip of a cell, in plain text: its text when the cell is too narrow for it (as far
    // as the grid shows a text at all), then the mark's message.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QString ToolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  signals:
    // The paste key in an open editor: the listener pastes instead of the editor.
    void EditorPaste(QLineEdit* editor);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    QAbstractItemModel& model_;
};

} // namespace kel
