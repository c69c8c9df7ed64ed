#include "app/tform1.h"

#include "app/base_dir.h"
#include "app/cell_delegate.h"
#include "app/grid_model.h"
#include "app/grid_view.h"
#include "app/icons.h"
#include "app/qt_text.h"
#include "calc/fleet_speed.h"
#include "common/messages.h"
#include "common/program_info.h"
#include "report/report.h"
#include "state/saved_state.h"
#include "table/clipboard.h"
#include "table/commands.h"
#include "table/fleet_table.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>
#include <optional>

namespace kel {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
// The window's designed size, its frame included.
constexpr QSize kOuterSize(568, 439);

// The group box's caption 8 pixels in from the box's edge, where the platform's style may put it
// flush against the window's edge.
class InsetCaptionStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control == CC_GroupBox && sub == SC_GroupBoxLabel && rect.left() < 8)
            rect.translate(8 - rect.left(), 0);
        return rect;
    }
};

void PaintBase(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, colour);
    widget.setPalette(palette);
}

} // namespace

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, std::string baseDir, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      BaseDir(std::move(baseDir)) {
    BuildWindow();
    BuildMenu();
    FormCreate();
    ConnectHistory(); // after the restore, which is no edit
}

TForm1::~TForm1() {
    // The view goes before the adapter and the cell store it shows.
    delete GroupBox1;
}

void TForm1::BuildWindow() {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Kelmarund (буксировка) - Telkiva"));
    resize(kOuterSize);
    // The designed font, else one of the same widths: the table's 18-pixel rows and the places
    // of the speed field and its caption are laid out for it.
    QFont small = font();
    small.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                       QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    small.setPixelSize(11);
    setFont(small);
    CentreOnScreen();

    GroupBox1 = new QGroupBox(QStringLiteral("Гипотетический флот : "), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* captionStyle = new InsetCaptionStyle;
    captionStyle->setParent(GroupBox1);
    GroupBox1->setStyle(captionStyle);

    kvSG1.SetOptions(kvSG1.Options() | goEditing);
    kvSG1Model = std::make_unique<GridModel>(kvSG1);
    kvSG1View = new GridView(*kvSG1Model, GroupBox1);
    kvSG1View->setObjectName("kvSG1");
    PaintBase(*kvSG1View, kSilver);

    Panel2 = new QFrame(GroupBox1);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Placed where they were designed, in pixels from the panel's corner; the panel is as high
    // as the speed field and 2 pixels around it.
    Label1 = new QLabel(QStringLiteral("Скорость = "), Panel2);
    Label1->setObjectName("Label1");
    Label1->move(8, 6);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setGeometry(72, 2, 137, 21);
    PaintBase(*Edit1, kSilver);
    Panel2->setFixedHeight(2 + 21 + 2);

    auto* groupColumn = new QVBoxLayout(GroupBox1);
    groupColumn->setContentsMargins(4, 4, 4, 4);
    groupColumn->setSpacing(0);
    groupColumn->addWidget(kvSG1View, 1);
    groupColumn->addWidget(Panel2);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SB1 = new QToolButton(Panel1);
    SB1->setObjectName("SB1");
    SB1->setIcon(CalcButtonIcon());
    SB1->setIconSize(QSize(16, 16));
    SB1->setFixedSize(23, 22);
    SB1->setToolTip(QStringLiteral("Расчет"));
    // Like a speed button it never takes the focus, so an edit in the grid stays open.
    SB1->setFocusPolicy(Qt::NoFocus);
    connect(SB1, &QToolButton::clicked, this, &TForm1::SB1Click);
    Label2 = new QLabel(QString::fromUtf8(kCreditText), Panel1);
    Label2->setObjectName("Label2");
    Label2->setMinimumSize(185, 22);
    QPalette grey = Label2->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    Label2->setPalette(grey);
    auto* buttonRow = new QHBoxLayout(Panel1);
    // Inside the panel's 1-pixel frame: the button stands at (16, 2).
    buttonRow->setContentsMargins(15, 1, 1, 1);
    buttonRow->addWidget(SB1);
    buttonRow->addStretch();
    buttonRow->addWidget(Label2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(GroupBox1, 1);
    column->addWidget(Panel1);
}

QAction* TForm1::AddMenuItem(const char* name, const QString& text, void (TForm1::*handler)()) {
    auto* action = PopupMenu1->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TForm1::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    const struct {
        const char* name;
        QString text;
        Qt::Key key;
        void (TForm1::*handler)();
    } shortcutItems[] = {
        {"N1", QStringLiteral("Добавить строку"), Qt::Key_F5, &TForm1::N1Click},
        {"N3", QStringLiteral("Очистить строку"), Qt::Key_F3, &TForm1::N3Click},
        {"N2", QStringLiteral("Удалить ПОСЛЕДНЮЮ строку"), Qt::Key_F8, &TForm1::N2Click},
    };
    for (const auto& item : shortcutItems)
        AddGridShortcut(AddMenuItem(item.name, item.text, item.handler), {item.key});
    PopupMenu1->addSeparator()->setObjectName("N4");
    AddMenuItem("N7", QStringLiteral("Результат - в текст файл."), &TForm1::N7Click);
    PopupMenu1->addSeparator()->setObjectName("N5");
    AddMenuItem("N6", QStringLiteral("Очистить ВСЮ таблицу"), &TForm1::N6Click);
    PopupMenu1->addSeparator()->setObjectName("N8");
    AddGridShortcut(AddMenuItem("N9", QStringLiteral("Копировать"), &TForm1::N9Click),
                    QKeySequence::keyBindings(QKeySequence::Copy));
    AddGridShortcut(AddMenuItem("N10", QStringLiteral("Вставить"), &TForm1::N10Click),
                    QKeySequence::keyBindings(QKeySequence::Paste));
    // Delete has a key only, no menu item.
    auto* emptyCells = new QAction(this);
    emptyCells->setObjectName("N11");
    connect(emptyCells, &QAction::triggered, this, &TForm1::N11Click);
    AddGridShortcut(emptyCells, QKeySequence::keyBindings(QKeySequence::Delete));
    PopupMenu1->addSeparator()->setObjectName("N12");
    N13 = AddMenuItem("N13", QStringLiteral("Отменить"), &TForm1::N13Click);
    AddGridShortcut(N13, UndoKeys());
    N14 = AddMenuItem("N14", QStringLiteral("Повторить"), &TForm1::N14Click);
    AddGridShortcut(N14, RedoKeys());
    // F9, the recalculate key of spreadsheets, presses the calculate button.
    auto* calculate = new QAction(this);
    calculate->setObjectName("N15");
    connect(calculate, &QAction::triggered, this, &TForm1::SB1Click);
    AddGridShortcut(calculate, {Qt::Key_F9});

    connect(kvSG1View, &GridView::MenuRequested, this,
            [this](const QPoint& global) { PopupMenu1->popup(global); });
}

// Only while the grid or its editor has the focus. An open editor keeps the keys it edits with
// (Ctrl+C, Ctrl+V, Delete ...) for its own text.
void TForm1::AddGridShortcut(QAction* action, const QList<QKeySequence>& keys) {
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    kvSG1View->addAction(action);
}

// An edit still open when a command starts is a step of its own, and goes on as a new one after
// the command: Esc then gives back the text the command left.
template <typename Handler> bool TForm1::RunStep(Handler&& handler) {
    history_.Commit();
    editStep_ = false;
    bool done = false;
    {
        HistoryStep step(history_);
        done = Run(std::forward<Handler>(handler));
    }
    if (kvSG1View->Editor()) {
        history_.Begin();
        editStep_ = true;
    }
    UpdateUndoActions();
    return done;
}

void TForm1::ConnectHistory() {
    // Typing in an open editor gives it something to undo.
    connect(kvSG1Model.get(), &QAbstractItemModel::dataChanged, this, &TForm1::UpdateUndoActions);
    connect(kvSG1View, &GridView::EditStarting, this, [this] {
        if (history_.StepOpen() && !editStep_)
            return; // a command runs; what it does is its step
        history_.Begin();
        editStep_ = true;
    });
    connect(kvSG1View, &GridView::EditEnded, this, [this](bool cancelled) {
        if (!editStep_)
            return; // closed by a command, whose step it is
        editStep_ = false;
        if (cancelled)
            history_.Cancel();
        else
            history_.Commit();
        UpdateUndoActions();
    });
}

// The open editor's own text first, as a line editor does; then the table's steps.
void TForm1::UndoOrRedo(bool undo) {
    if (QLineEdit* editor = kvSG1View->Editor()) {
        if (undo ? editor->isUndoAvailable() : editor->isRedoAvailable()) {
            undo ? editor->undo() : editor->redo();
            UpdateUndoActions();
            return;
        }
        kvSG1View->EndEdit();
    }
    Run([this, undo] {
        if (undo)
            history_.Undo();
        else
            history_.Redo();
    });
    ShowSpeed();
    UpdateUndoActions();
}

// Text typed in the open editor is a new change: once the edit ends, the table has nothing left
// to redo.
void TForm1::UpdateUndoActions() {
    const QLineEdit* editor = kvSG1View->Editor();
    const bool typed = editor && editor->isUndoAvailable();
    N13->setEnabled(history_.CanUndo() || typed);
    N14->setEnabled((history_.CanRedo() && !typed) || (editor && editor->isRedoAvailable()));
}

// The view follows the store once, when the handler has ended, and the error box comes after it.
template <typename Handler> bool TForm1::Run(Handler&& handler) {
    const bool gridHadKeyboard = kvSG1View->HasKeyboard();
    std::optional<QString> failure;
    {
        const GridModel::Batch batch(*kvSG1Model);
        try {
            handler();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (gridHadKeyboard)
        kvSG1View->TakeKeyboardBack();
    if (failure)
        dialogs_->ShowError(this, ErrorBoxText(*failure));
    return !failure;
}

void TForm1::ShowSpeed() {
    Edit1->setText(ToQString(speedText_));
}

// A window's position is that of its frame.
void TForm1::CentreOnScreen() {
    if (const QScreen* s = screen()) {
        QRect outer(QPoint(), kOuterSize);
        outer.moveCenter(s->availableGeometry().center());
        move(outer.topLeft());
    }
}

// The frame is known once the window manager has framed the window, which the first moves tell;
// then the window shrinks by it, once, so that frame and all are the designed size. Without a
// window manager (or one that reports no frame) the window itself has that size.
void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (frameFitted_ || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    frameFitted_ = true;
    resize(kOuterSize.shrunkBy(frame));
    CentreOnScreen();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TForm1::FormCreate() {
    if (BaseDir.empty())
        BaseDir = DefaultBaseDir();
    Run([this] {
        const auto show = qScopeGuard([this] { ShowSpeed(); });
        SetupFleetTable(kvSG1, NumCols);
        RestoreAtStart(BaseDir, kvSG1, speedText_);
    });
    // Undo goes back as far as the table restored at start.
    history_.Clear();
    UpdateUndoActions();
}

bool TForm1::FormCloseQuery() {
    return RunStep([this] {
        MakeBaseDir(BaseDir);
        SaveAtClose(BaseDir, kvSG1, NumCols, speedText_);
    });
}

void TForm1::SB1Click() {
    RunStep([this] {
        const auto show = qScopeGuard([this] { ShowSpeed(); });
        CalculateFleet(kvSG1, NumCols, speedText_);
        MakeBaseDir(BaseDir);
        SaveAfterCalculation(BaseDir, kvSG1, speedText_);
    });
}

void TForm1::N1Click() {
    RunStep([this] { AddRow(kvSG1); });
}

void TForm1::N3Click() {
    RunStep([this] { EmptyCurrentRow(kvSG1); });
}

void TForm1::N2Click() {
    RunStep([this] { DeleteLastRow(kvSG1); });
}

void TForm1::N6Click() {
    RunStep([this] {
        if (dialogs_->ConfirmEmptyTable(this))
            EmptyTable(kvSG1);
    });
}

void TForm1::N7Click() {
    RunStep([this] {
        if (!SD1)
            SD1 = NewReportDialog(this);
        // BaseDir the first time, later the file chosen last; never a folder of Qt's choosing.
        if (reportPath_.isEmpty()) {
            SD1->setDirectory(QFile::decodeName(BaseDir.c_str()));
            SD1->selectFile(QString());
        } else {
            SD1->selectFile(reportPath_);
        }
        const std::optional<QString> path = dialogs_->AskReportPath(*SD1);
        if (!path)
            return;
        reportPath_ = *path;
        WriteReport(QFile::encodeName(*path).toStdString(), kvSG1, NumCols);
    });
}

void TForm1::N9Click() {
    Run([this] {
        if (const std::optional<CellRange> cells = kvSG1View->SelectedCells())
            QGuiApplication::clipboard()->setText(QString::fromStdString(CopyRange(kvSG1, *cells)));
    });
}

void TForm1::N10Click() {
    PasteResult result;
    RunStep([this, &result] {
        result =
            PasteText(kvSG1, kvSG1.Col(), kvSG1.Row(),
                      QGuiApplication::clipboard()->text().toStdString(), SystemNumberSeparators());
    });
    // Told once the pasted cells are on screen.
    const std::string notice = ReplacedCharactersMessage(result.replaced, result.controls);
    if (!notice.empty())
        dialogs_->ShowError(this, ErrorBoxText(QString::fromStdString(notice)));
}

void TForm1::N11Click() {
    RunStep([this] {
        if (const std::optional<CellRange> cells = kvSG1View->SelectedCells())
            EmptyCells(kvSG1, *cells);
    });
}

void TForm1::N13Click() {
    UndoOrRedo(true);
}

void TForm1::N14Click() {
    UndoOrRedo(false);
}

} // namespace kel
