#include "app/tform1.h"

#include "app/base_dir.h"
#include "app/cell_delegate.h"
#include "app/grid_model.h"
#include "app/grid_view.h"
#include "app/icons.h"
#include "app/qt_text.h"
#include "calc/count_search.h"
#include "calc/fleet_speed.h"
#include "common/messages.h"
#include "common/program_info.h"
#include "report/report.h"
#include "state/fleet_file.h"
#include "state/recent_fleets.h"
#include "state/saved_state.h"
#include "state/step_log.h"
#include "table/clipboard.h"
#include "table/commands.h"
#include "table/fleet_table.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <optional>

namespace kel {

namespace {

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

void PaintOnSilver(QWidget& widget) {
    QPalette palette = widget.palette();
    UseSilverColours(palette);
    widget.setPalette(palette);
}

// A file dialog opens in `startDir` the first time, later at the file chosen last.
void PointFileDialog(QFileDialog& dialog, const QString& startDir, const QString& lastPath) {
    if (lastPath.isEmpty()) {
        dialog.setDirectory(startDir);
        dialog.selectFile(QString());
    } else {
        dialog.selectFile(lastPath);
    }
}

} // namespace

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, std::string baseDir, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      BaseDir(std::move(baseDir)),
      edits_(kvSG1, speedText_, [this] { return kvSG1View && kvSG1View->Editor(); }) {
    BuildWindow();
    BuildMenu();
    ConnectEditor();
    edits_.SetStepListener([this](std::string_view record) { steps_.Add(record); });
    FormCreate();
}

TForm1::~TForm1() {
    // The view goes before the adapter and the cell store it shows.
    delete GroupBox1;
}

void TForm1::BuildWindow() {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Kelmarund (буксировка) - Telkiva"));
    setAcceptDrops(true);
    resize(kOuterSize);
    // The designed font, else one of the same widths: the table's 18-pixel rows and the places
    // of the speed field and its caption are laid out for it. 8 points are its 11 pixels at
    // 96 dpi, and grow with a desktop set to larger text.
    QFont small = font();
    small.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                       QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    small.setPointSize(8);
    setFont(small);
    CentreOnScreen();

    GroupBox1 = new QGroupBox(QStringLiteral("Гипотетический флот : "), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* captionStyle = new InsetCaptionStyle;
    captionStyle->setParent(GroupBox1);
    GroupBox1->setStyle(captionStyle);

    kvSG1.SetOptions(kvSG1.Options() | goEditing);
    kvSG1Model = std::make_unique<GridModel>(kvSG1, SystemNumberSeparators());
    kvSG1View = new GridView(*kvSG1Model, GroupBox1);
    kvSG1View->setObjectName("kvSG1");
    // A reader names the table as the eye does, by the caption above it.
    kvSG1View->setAccessibleName(GroupBox1->title().remove(QLatin1Char(':')).trimmed());
    PaintOnSilver(*kvSG1View);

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
    PaintOnSilver(*Edit1);
    Label1->setBuddy(Edit1);
    // Tab goes from the grid to the speed field and back; the arrow keys move between cells.
    setTabOrder(kvSG1View, Edit1);
    Panel2->setFixedHeight(2 + 21 + 2);

    auto* groupColumn = new QVBoxLayout(GroupBox1);
    groupColumn->setContentsMargins(4, 4, 4, 4);
    groupColumn->setSpacing(0);
    groupColumn->addWidget(kvSG1View, 1);
    groupColumn->addWidget(Panel2);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One action for the button and F9 (the grid's key, see BuildMenu).
    calculateAction_ = new QAction(CalcButtonIcon(), QStringLiteral("Расчет"), this);
    calculateAction_->setObjectName("Calculate");
    connect(calculateAction_, &QAction::triggered, this, &TForm1::SB1Click);
    SB1 = new QToolButton(Panel1);
    SB1->setObjectName("SB1");
    SB1->setDefaultAction(calculateAction_);
    SB1->setIconSize(QSize(16, 16));
    SB1->setFixedSize(23, 22);
    SB1->setAccessibleName(QStringLiteral("Расчет"));
    SB1->setAccessibleDescription(
        QStringLiteral("Считает скорость каждого вида кораблей и флота; клавиша F9 в таблице"));
    // Like a speed button it never takes the focus, so an edit in the grid stays open.
    SB1->setFocusPolicy(Qt::NoFocus);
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
    PopupMenu1->addSeparator()->setObjectName("ClipboardSeparator");
    AddGridShortcut(AddMenuItem("CopyCells", QStringLiteral("Копировать"), &TForm1::CopyCellsClick),
                    QKeySequence::keyBindings(QKeySequence::Copy));
    AddGridShortcut(AddMenuItem("PasteCells", QStringLiteral("Вставить"), &TForm1::PasteCellsClick),
                    QKeySequence::keyBindings(QKeySequence::Paste));
    // Delete has a key only, no menu item.
    auto* emptyCells = new QAction(this);
    emptyCells->setObjectName("EmptyCells");
    connect(emptyCells, &QAction::triggered, this, &TForm1::EmptyCellsClick);
    AddGridShortcut(emptyCells, QKeySequence::keyBindings(QKeySequence::Delete));
    PopupMenu1->addSeparator()->setObjectName("UndoSeparator");
    undoAction_ = AddMenuItem("Undo", QStringLiteral("Отменить"), &TForm1::UndoClick);
    AddGridShortcut(undoAction_, UndoKeys());
    redoAction_ = AddMenuItem("Redo", QStringLiteral("Повторить"), &TForm1::RedoClick);
    AddGridShortcut(redoAction_, RedoKeys());
    // F9, the recalculate key of spreadsheets, presses the calculate button.
    AddGridShortcut(calculateAction_, {Qt::Key_F9});
    PopupMenu1->addSeparator()->setObjectName("FleetSeparator");
    AddGridShortcut(
        AddMenuItem("OpenFleet", QStringLiteral("Открыть флот…"), &TForm1::OpenFleetClick),
        {QKeySequence(Qt::CTRL | Qt::Key_O)});
    AddGridShortcut(
        AddMenuItem("SaveFleet", QStringLiteral("Сохранить флот как…"), &TForm1::SaveFleetClick),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    recentMenu_ = PopupMenu1->addMenu(QStringLiteral("Недавние флоты"));
    recentMenu_->setObjectName("RecentFleets");
    recentMenu_->menuAction()->setObjectName("RecentFleetsItem");
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::FillRecentMenu);
    connect(kvSG1View, &GridView::HeadingClicked, this, &TForm1::HeadingClick);
    PopupMenu1->addSeparator()->setObjectName("PlanSeparator");
    AddGridShortcut(
        AddMenuItem("PlanCount", QStringLiteral("Подбор количества…"), &TForm1::PlanCountClick),
        {QKeySequence(Qt::CTRL | Qt::Key_G)});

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

// The editor's edits are steps of the history; typing in it gives it something to undo.
void TForm1::ConnectEditor() {
    connect(kvSG1View, &GridView::EditStarting, this, [this] { edits_.BeginEdit(); });
    connect(kvSG1View, &GridView::EditEnded, this, [this](bool cancelled) {
        edits_.EndEdit(cancelled ? EditHistory::EditEnd::Cancelled
                                 : EditHistory::EditEnd::Committed);
        if (const std::optional<QString> notKept = FlushSteps())
            dialogs_->ShowError(this, ErrorBoxText(*notKept));
        SettleSort();
        UpdateUndoActions();
    });
    connect(kvSG1Model.get(), &QAbstractItemModel::dataChanged, this, &TForm1::UpdateUndoActions);
    connect(kvSG1View, &GridView::EditorPaste, this, &TForm1::PasteIntoEditor);
}

void TForm1::SettleSort() {
    sort_.Settle();
    kvSG1View->ShowSortMark(sort_.Column(), sort_.Descending());
}

std::optional<QString> TForm1::FlushSteps() {
    try {
        steps_.Flush();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// The open editor's own text first, as a line editor does; then the table's steps.
void TForm1::UndoOrRedo(bool undo) {
    Run(
        [this, undo] {
            if (QLineEdit* editor = kvSG1View->Editor()) {
                if (undo ? editor->isUndoAvailable() : editor->isRedoAvailable()) {
                    undo ? editor->undo() : editor->redo();
                    return;
                }
                kvSG1View->EndEdit();
            }
            if (undo)
                edits_.Undo();
            else
                edits_.Redo();
        },
        Change::None);
}

// Text typed in the open editor is a new change: once the edit ends, the table has nothing left
// to redo.
void TForm1::UpdateUndoActions() {
    const QLineEdit* editor = kvSG1View->Editor();
    const bool typed = editor && editor->isUndoAvailable();
    undoAction_->setEnabled(edits_.CanUndo() || typed);
    redoAction_->setEnabled((edits_.CanRedo() && !typed) || (editor && editor->isRedoAvailable()));
}

// The view follows the store once, when the handler has ended, and the error box comes last.
template <typename Handler> bool TForm1::Run(Handler&& handler, Change change) {
    const bool gridHadKeyboard = kvSG1View->HasKeyboard();
    std::optional<QString> failure;
    const auto batched = [&] {
        const GridModel::Batch batch(*kvSG1Model);
        handler();
    };
    try {
        if (change == Change::Step)
            edits_.RunCommand(batched);
        else if (change == Change::Start)
            edits_.RunAsStart(batched);
        else
            batched();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The step is on disk before the next user event.
    if (std::optional<QString> notKept = FlushSteps(); notKept && !failure)
        failure = notKept;
    if (gridHadKeyboard)
        kvSG1View->TakeKeyboardBack();
    SettleSort();
    ShowSpeed();
    UpdateUndoActions();
    if (failure)
        dialogs_->ShowError(this, ErrorBoxText(*failure));
    return !failure;
}

// The field tells a screen reader of its new text itself (the old text deleted, the new one
// inserted), so a reader hears of a new fleet speed; an unchanged speed tells it nothing.
void TForm1::ShowSpeed() {
    const QString speed = ToQString(speedText_);
    if (Edit1->text() != speed)
        Edit1->setText(speed);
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
    // The steps since the last full save are replayed over the table it holds.
    std::string stepsReport;
    Run(
        [this, &stepsReport] {
            SetupFleetTable(kvSG1);
            RestoreAtStart(BaseDir, kvSG1, speedText_);
            stepsReport = steps_.Start(BaseDir, kvSG1, speedText_);
        },
        Change::Start);
    if (!stepsReport.empty())
        dialogs_->ShowError(this, ErrorBoxText(QString::fromUtf8(stepsReport)));
}

bool TForm1::FormCloseQuery() {
    return Run([this] { SaveAll(); }, Change::Step);
}

bool TForm1::SaveForSession(const std::function<bool()>& mayAsk) {
    std::optional<QString> failure;
    Run(
        [&] {
            try {
                SaveAll();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        },
        Change::Step);
    if (!failure)
        return true;
    if (!mayAsk()) {
        std::fprintf(stderr, "kelmarund: %s\n", failure->toLocal8Bit().constData());
        return true;
    }
    dialogs_->ShowError(this, ErrorBoxText(*failure));
    return false;
}

void TForm1::SaveWithoutDisplay() noexcept {
    // The blank cells the save fills reach no widget.
    kvSG1Model->blockSignals(true);
    try {
        SaveAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelmarund: %s\n", e.what());
    }
}

// A full save of the nine files holds every step so far: the recovery file starts afresh.
void TForm1::SaveAll() {
    SaveAtClose(BaseDir, kvSG1, speedText_);
    steps_.Restart();
}

void TForm1::CalculateAndSave() {
    CalculateFleet(kvSG1, speedText_);
    SaveAfterCalculation(BaseDir, kvSG1, speedText_);
    steps_.Restart();
}

void TForm1::SB1Click() {
    Run([this] { CalculateAndSave(); }, Change::Step);
    // The current row stays on the last ship; the totals row below it, the result, comes into
    // view too.
    if (LastRowIsTotals(kvSG1))
        kvSG1View->ScrollToRow(kvSG1.RowCount() - 1);
}

void TForm1::N1Click() {
    Run([this] { AddRow(kvSG1); }, Change::Step);
}

void TForm1::N3Click() {
    Run([this] { EmptyCurrentRow(kvSG1); }, Change::Step);
}

void TForm1::N2Click() {
    Run([this] { DeleteLastRow(kvSG1); }, Change::Step);
}

void TForm1::N6Click() {
    Run(
        [this] {
            if (dialogs_->ConfirmEmptyTable(this))
                EmptyTable(kvSG1);
        },
        Change::Step);
}

void TForm1::N7Click() {
    Run(
        [this] {
            if (!SD1)
                SD1 = NewReportDialog(this);
            // BaseDir (or the documents of an installed copy) the first time; never a folder of
            // Qt's choosing.
            PointFileDialog(*SD1, ReportStartDir(BaseDir), reportPath_);
            const std::optional<QString> path = dialogs_->AskReportPath(*SD1);
            if (!path)
                return;
            reportPath_ = *path;
            WriteReport(QFile::encodeName(*path).toStdString(), kvSG1);
        },
        Change::Step);
}

void TForm1::CopyCellsClick() {
    Run(
        [this] {
            if (const std::optional<CellRange> cells = kvSG1View->SelectedCells())
                QGuiApplication::clipboard()->setText(
                    QString::fromStdString(CopyRange(kvSG1, *cells, SystemNumberSeparators())));
        },
        Change::None);
}

void TForm1::PasteCellsClick() {
    PasteResult result;
    Run(
        [this, &result] {
            result = PasteText(kvSG1, kvSG1.Col(), kvSG1.Row(),
                               QGuiApplication::clipboard()->text().toStdString(),
                               SystemNumberSeparators());
        },
        Change::Step);
    // Told once the pasted cells are on screen: a warning, as the paste itself worked.
    const std::string notice = ReplacedCharactersMessage(result.replaced, result.controls);
    if (!notice.empty())
        dialogs_->ShowNotice(this, ErrorBoxText(QString::fromStdString(notice)));
}

// A paste into the open editor: one cell's text goes in at the cursor as the grid's paste would
// write it; several cells go to the grid as a range, the edit ended first, as in a spreadsheet.
void TForm1::PasteIntoEditor(QLineEdit* editor) {
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (IsCellRange(text)) {
        kvSG1View->EndEdit();
        PasteCellsClick();
        return;
    }
    editor->insert(
        QString::fromStdString(PastedCellText(text, kvSG1.Col(), SystemNumberSeparators())));
}

void TForm1::EmptyCellsClick() {
    Run(
        [this] {
            if (const std::optional<CellRange> cells = kvSG1View->SelectedCells())
                EmptyCells(kvSG1, *cells);
        },
        Change::Step);
}

// The planner's count goes into the row and the table is computed and saved, as if the player had
// typed it and pressed the button: one step of the history.
void TForm1::PlanCountClick() {
    Run(
        [this] {
            const int row = kvSG1.Row();
            const CountSearch search(kvSG1, row);
            const std::optional<std::int32_t> count =
                dialogs_->AskShipCount(this, search, ToQString(kvSG1.Cell(kColNameShip, row)));
            if (!count)
                return;
            kvSG1.SetCell(kColCount, row, std::to_string(*count));
            CalculateAndSave();
        },
        Change::Step);
}

void TForm1::UndoClick() {
    UndoOrRedo(true);
}

void TForm1::RedoClick() {
    UndoOrRedo(false);
}

void TForm1::HeadingClick(int col) {
    Run([this, col] { sort_.SortBy(col); }, Change::Step);
}

QFileDialog* TForm1::FleetDialog(bool save) {
    QFileDialog*& dialog = save ? saveFleetDialog_ : openFleetDialog_;
    if (!dialog)
        dialog = NewFleetDialog(this, save);
    // BaseDir the first time, later the folder of the fleet file opened or saved last.
    PointFileDialog(*dialog, QFile::decodeName(BaseDir.c_str()), fleetPath_);
    return dialog;
}

// The recent list is the program's own convenience: a settings file that refuses the write
// costs it, never the fleet just opened or saved.
void TForm1::RememberFleet(const QString& path) {
    fleetPath_ = path;
    try {
        AddRecentFleet(BaseDir, QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
    }
}

void TForm1::OpenFleet(const QString& path) {
    std::size_t replaced = 0;
    const bool opened = Run(
        [this, &path, &replaced] {
            replaced = OpenFleetFile(QFile::encodeName(path).toStdString(), kvSG1, speedText_,
                                     SystemNumberSeparators());
        },
        Change::Step);
    if (!opened)
        return;
    RememberFleet(path);
    // Told once the opened table is on screen.
    if (replaced > 0)
        dialogs_->ShowError(
            this, ErrorBoxText(QString::fromStdString(FleetReplacedCharactersMessage(replaced))));
}

void TForm1::OpenArguments(const QStringList& arguments) {
    if (!arguments.isEmpty())
        OpenFleet(arguments.constFirst());
}

void TForm1::OpenFleetClick() {
    if (const std::optional<QString> path = dialogs_->AskFleetPath(*FleetDialog(false)))
        OpenFleet(*path);
}

void TForm1::SaveFleetClick() {
    const std::optional<QString> path = dialogs_->AskFleetPath(*FleetDialog(true));
    if (!path)
        return;
    if (Run([this, &path] { WriteFleetFile(QFile::encodeName(*path).toStdString(), kvSG1); },
            Change::None))
        RememberFleet(*path);
}

void TForm1::FillRecentMenu() {
    recentMenu_->clear();
    std::vector<std::string> paths;
    try {
        paths = ReadRecentFleets(BaseDir);
    } catch (const std::exception&) {
    }
    for (const std::string& path : paths) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(path));
        connect(recentMenu_->addAction(name), &QAction::triggered, this,
                [this, name] { OpenFleet(name); });
    }
    recentMenu_->menuAction()->setEnabled(!paths.empty());
}

namespace {

// The one local file of a drop, or empty.
QString DroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Once the drop is over: the file manager that dragged it waits for its end, and an error
    // box must not keep it waiting.
    QTimer::singleShot(0, this, [this, path] { OpenFleet(path); });
}

} // namespace kel
