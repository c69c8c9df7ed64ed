/*
 * Drives the real main window with synthesized keys, clicks and events, then compares the table
 * store, the view, the message boxes and the files on disk with what a user should find. Most
 * tests open a window on a temporary folder through OpenWindow, whose StubDialogs answers the
 * modal boxes from an Answers struct and records there what was shown. The window keeps a
 * reference to that struct, so each test declares it before the window. Store coordinates count
 * the heading row and the number column as 0, while the view's model leaves both out, hence the
 * many "- 1" steps. initTestCase runs first and moves Qt's settings folder and fixes the
 * application name for all tests that follow.
 */
#include "app/application.h"
#include "app/cell_delegate.h"
#include "app/count_dialog.h"
#include "app/grid_model.h"
#include "app/grid_view.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "common/cp1251.h"
#include "common/messages.h"
#include "state/fault_hook.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"
#include "test_support/temp_dir.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <functional>

using namespace kel;

namespace {

// What the stubbed modal boxes answer, and what they were shown.
struct Answers {
    // Empty plays a cancelled dialog. The stub reads it afresh on each call, so a test can cancel
    // once, set a path, and run the command again on the same window.
    std::optional<QString> reportPath;
    // Shared by the open and the save dialog; fleetDialog tells which of the two asked.
    std::optional<QString> fleetPath;
    int fleetAsked = 0;
    QString fleetDialog; // the object name of the fleet dialog last shown
    // Where the save dialog stood when it was shown: its folder and the file it proposed.
    QString dialogFolder;
    // Taken at the moment of asking, so it shows what the window had preselected, even when the
    // answer is a cancel.
    QStringList dialogProposes;
    // True by default, so a test that does not set it gets its table emptied without further
    // setup.
    bool confirm = true;
    int reportAsked = 0;
    int confirmAsked = 0;
    // Messages pile up in the order shown. Tests compare the whole list, so a message shown twice
    // fails as surely as a missing one.
    QStringList errors;
    QStringList notices;
    // Plays the player's part in the count planner's dialog, which is the real one.
    std::function<void(CountDialog&)> planCount;
};

// Stands in for the modal boxes, which would otherwise block the test in an event loop of their
// own. It writes into the caller's Answers by reference, so that struct must outlive the window
// owning this object.
class StubDialogs : public Dialogs {
  public:
    explicit StubDialogs(Answers& answers) : answers_(answers) {}
    // The count and the dialog's state are noted before the answer is given, so a cancelled report
    // can still be checked for the folder it would have started in.
    std::optional<QString> AskReportPath(QFileDialog& sd1) override {
        ++answers_.reportAsked;
        NoteWhereItStands(sd1);
        return answers_.reportPath;
    }
    std::optional<QString> AskFleetPath(QFileDialog& dialog) override {
        ++answers_.fleetAsked;
        answers_.fleetDialog = dialog.objectName();
        NoteWhereItStands(dialog);
        return answers_.fleetPath;
    }
    bool ConfirmEmptyTable(QWidget*) override {
        ++answers_.confirmAsked;
        return answers_.confirm;
    }
    // Shows the real planner without a modal loop: planCount types into it directly and returns,
    // and only then is the outcome read. With planCount unset the dialog stays as it was built and
    // counts as cancelled.
    std::optional<std::int32_t> AskShipCount(QWidget* parent, const CountSearch& search,
                                             const QString& shipName) override {
        CountDialog dialog(search, shipName, parent);
        dialog.show();
        dialog.activateWindow();
        // Keys typed by planCount depend on the focus, which a window gets once it is active. A
        // timeout is only warned about, and the checks that follow decide.
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("planner not active");
        if (answers_.planCount)
            answers_.planCount(dialog);
        // A QDialog's result is Rejected until something accepts it, so Esc and an untouched
        // dialog both end here with no count.
        if (dialog.result() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Count();
    }
    void ShowError(QWidget*, const QString& message) override { answers_.errors << message; }
    void ShowNotice(QWidget*, const QString& message) override { answers_.notices << message; }

  private:
    // The canonical path resolves symbolic links, so the tests compare it with the canonical form
    // of their own folder; a temporary folder reached through a link would otherwise differ in
    // spelling alone.
    void NoteWhereItStands(const QFileDialog& dialog) {
        answers_.dialogFolder = QDir(dialog.directory()).canonicalPath();
        answers_.dialogProposes = dialog.selectedFiles();
    }

    Answers& answers_;
};

// The settings file and one file for each of the eight store columns, column 0 with the row
// numbers included.
const QStringList kStateFiles = {"wKelmarund.ini", "~0.col", "~1.col", "~2.col", "~3.col",
                                 "~4.col",         "~5.col", "~6.col", "~7.col"};

// Returns a window that is shown and, where the platform allows, active. The saved state has been
// restored by then, so errors from the start are already in `answers`. The slash is added because
// file names are appended to the base folder as plain text.
std::unique_ptr<TForm1> OpenWindow(const QString& baseDir, Answers& answers) {
    auto form = std::make_unique<TForm1>(std::make_unique<StubDialogs>(answers),
                                         QFile::encodeName(baseDir + '/').toStdString());
    form->show();
    form->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and tests that look for the
    // open editor through it fail. The warning in the log then points to the cause.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("window not active");
    return form;
}

// Looks the grid up by its object name at any depth. The object is a GridView, which is why some
// tests cast the result down to reach Editor() or SelectedCells().
QTableView* View(TForm1& form) {
    return form.findChild<QTableView*>("kvSG1");
}
QLineEdit* Edit1(TForm1& form) {
    return form.findChild<QLineEdit*>("Edit1");
}
// Returns null for a name that no action has, and the callers use the result unchecked, so a
// renamed action shows up as a crash of the test.
QAction* Action(TForm1& form, const char* name) {
    return form.findChild<QAction*>(name);
}

// Sends each character as a key press, so that text outside Latin-1 can be typed too.
void Type(QWidget* widget, const QString& text) {
    // One event goes out for each UTF-16 unit, with the character carried in the event's text and
    // no real key code. A character beyond the basic plane would arrive as two halves.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Takes store coordinates: cell (3, 2) is model index (1, 2). The view scrolls first, since a
// click at a position outside the viewport would not land on the cell.
void ClickCell(QTableView* view, int col, int row) {
    const QModelIndex index = view->model()->index(row - 1, col - 1);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Types into cell (col, row) as a user does: the first key opens the editor, the rest go to it.
// The edit is left open unless `commit`; the open editor is returned.
QLineEdit* TypeIntoCell(QTableView* view, int col, int row, const QString& text,
                        bool commit = true) {
    // The click makes the cell current and gives the grid the focus, so the first character
    // reaches the view and opens the editor there.
    ClickCell(view, col, row);
    Type(view, text.left(1));
    // The editor is found through the focus rather than through the view, which also proves that
    // further keys would really go to it. An empty `text` opens no editor and ends in the null
    // return.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        return nullptr;
    Type(editor, text.mid(1));
    if (!commit)
        return editor;
    // A committed edit returns null just as a failed opening does, so the returned pointer is
    // worth checking only when `commit` is false.
    QTest::keyClick(editor, Qt::Key_Return);
    // What the event loop would do next, the closed editor's deletion last.
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions waiting, so they are sent by name. Otherwise the
    // closed editor would still exist as a child of the grid when the next cell is typed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return nullptr;
}

// Two Kites of mass 50 with a drive of mass 10 and technology 1.5, typed into row 1 from column 1
// on. Calculated alone they give a speed of 6.000, the number many tests expect. With `commitLast`
// false only the fifth cell, "1.5", is left in its open editor.
void TypeExampleRow(QTableView* view, bool commitLast = true) {
    const QStringList texts = {"Kite", "2", "50", "10", "1.5"};
    for (int i = 0; i < texts.size(); ++i)
        TypeIntoCell(view, i + 1, 1, texts[i], commitLast || i + 1 < texts.size());
}

// A copy of the cell's raw Windows-1251 bytes, which stays valid when the grid changes afterwards.
// Cyrillic expectations therefore have to be written as bytes; CellText gives readable text
// instead.
std::string Cell(TForm1& form, int col, int row) {
    return std::string(form.Grid().Cell(col, row));
}

// A test's two cases: one bool column, true and false.
void AddYesNoRows(const char* column, const char* whenTrue, const char* whenFalse) {
    QTest::addColumn<bool>(column);
    QTest::newRow(whenTrue) << true;
    QTest::newRow(whenFalse) << false;
}

// The contrast ratio of two colours as the Web Content Accessibility Guidelines define it.
double Contrast(QColor a, QColor b) {
    // Relative luminance runs from 0 for black to 1 for white. The channels are made linear before
    // they are weighted: silver's 0xC0 is 0.753 as stored but only about 0.527 in linear light.
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21 and equal colours give 1. White on silver gives about 1.05 /
    // 0.577 = 1.8, far too little for a text.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel of `area` (in `shot`) that stands out most from `background`: a text's ink.
QColor Ink(const QImage& shot, const QRect& area, QColor background) {
    // Smoothed glyph edges are blends of text and background, so the strongest pixel is taken as
    // the text's colour. An area without any text returns the background itself, whose ratio of 1
    // then fails every minimum.
    QColor ink = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (Contrast(c, background) > Contrast(ink, background))
                ink = c;
        }
    return ink;
}

// A file that cannot be opened reads as empty, so a missing file fails the comparison with the
// expected bytes instead of needing a check of its own.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, initTestCase before them, and
// calls a slot ending in _data to get the rows for the test of the same name. A new test has to be
// declared here to be run.
class TForm1Test : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void firstStartShowsTheSetUpTable();
    void menuHoldsTheCommandsInOrder();
    void typingTheExampleAndCalculating();
    void stepsComeBackWithoutAClose();
    void textNotYetCommittedIsSeenByTheCalculation();
    void editorRefusesCharactersOutsideWindows1251();
    void enterAndF2OpenTheEditor_data();
    void enterAndF2OpenTheEditor();
    void shortcutsWorkOnlyWithTheFocusInTheGrid_data();
    void shortcutsWorkOnlyWithTheFocusInTheGrid();
    void keysStayInTheGridWhenTheEditedRowGoes_data();
    void keysStayInTheGridWhenTheEditedRowGoes();
    void menuOpensFromTheHeadersAndTheKeyboard();
    void copyPasteAndDeleteOfCellRanges();
    void numbersTravelInTheUsersLocale();
    void currentCellOfStoreAndViewStayOne();
    void columnWidthsFollowTheStoreAndTheUser();
    void closingSavesAndTheNextStartRestores();
    void restoreFailureStillOpensTheWindow();
    void saveFailureAtCloseKeepsTheWindowOpen();
    void logoutSavesTheOpenEditAndTheWindowGoesOn();
    void failedSaveShowsItsMessageAndChangesNothing_data();
    void failedSaveShowsItsMessageAndChangesNothing();
    void calculationOverflowIsShownOnce();
    void calculationBringsTheTotalsRowIntoView();
    void reportGoesToTheChosenFile();
    void qtDialogHistoryIsNeitherReadNorWritten();
    void emptyingTheTableAsksFirst();
    void undoAndRedoTakeBackCommandsAndWriteNoFile();
    void plannedCountIsAppliedAsOneStep();
    void editsAreStepsAndEscAndUndoActOnTheEditorFirst();
    void numbersThatCountAsZeroAreMarked();
    void gridColoursReadWellInAnyTheme_data();
    void gridColoursReadWellInAnyTheme();
    void keyboardAndReaderReachTheControls();
    void reportOfAnInstalledCopyStartsInTheDocuments_data();
    void reportOfAnInstalledCopyStartsInTheDocuments();
    void dialogsSpeakRussianAndKeepTheProgramsTexts();
    void fleetFilesOpenAndSaveByTheirKeys();
    void droppedFileAndFileArgumentOpenAsFleets();
    void headingClicksSortAndCtrlClickSelects();
    void boxesShowTheirTitleAndOnlyACloseButton();
    void errorBoxText_data();
    void errorBoxText();

  private:
    // A member, so that the folder lives through all the tests and is removed with the test
    // object. qtDialogHistoryIsNeitherReadNorWritten plants a settings file in it.
    QTemporaryDir configHome_;
};

// Sets the process-wide state on which the later tests rely, before any window is made.
void TForm1Test::initTestCase() {
    // Qt's user-wide settings (QtProject.conf) are looked for here, never in the user's own.
    QVERIFY(configHome_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
    // The name becomes part of the AppDataLocation path, from which
    // reportOfAnInstalledCopyStartsInTheDocuments builds its folder.
    QApplication::setApplicationName("Kelmarund");
    // Several tests close their one window and go on to open another or to process events; closing
    // the last window must not ask the application to quit in between.
    QApplication::setQuitOnLastWindowClosed(false);
}

// An empty folder is a first start: no error is shown and the table is the set-up one. Its store
// has 8 columns and 2 rows, the number column and the heading row included, so the view shows 7
// columns and 1 row.
void TForm1Test::firstStartShowsTheSetUpTable() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QCOMPARE(form->windowTitle(), QStringLiteral("Kelmarund (буксировка) - Telkiva"));
    QTableView* view = View(*form);
    QAbstractItemModel* model = view->model();
    QCOMPARE(form->Grid().ColCount(), 8);
    QCOMPARE(form->Grid().RowCount(), 2);
    QStringList headers;
    // The model begins at store column 1, so the heading "N" of column 0 is missing from this list
    // and is checked in the store instead.
    for (int s = 0; s < model->columnCount(); ++s)
        headers << model->headerData(s, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"NameShip", "Count", "MassShip", "MassDrive", "TechDrive",
                                   "Speed", "Text"}));
    QCOMPARE(Cell(*form, 0, 0), std::string("N"));
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    for (int col = 1; col < 8; ++col)
        QCOMPARE(Cell(*form, col, 1), std::string());
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("0.00"));
    QVERIFY(Edit1(*form)->isReadOnly());
    QCOMPARE(view->rowHeight(0), 18);
    // Section 0 of the view is store column 1. The number column has no section there and appears
    // as the vertical header, 36 wide.
    QCOMPARE(view->horizontalHeader()->sectionSize(0), 96);
    QCOMPARE(view->verticalHeader()->width(), 36);
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(form->findChild<QToolButton*>("SB1")->toolTip(), QStringLiteral("Расчет"));
    QVERIFY(!form->findChild<QFileDialog*>()); // built when the report first runs
}

// Pins the popup menu entry by entry: object name, text, shortcut and order. A new command or
// separator has to be added to the expected list at its place.
void TForm1Test::menuHoldsTheCommandsInOrder() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QStringList items;
    // Separators have a name but no text and no shortcut, so they come out as the name and two
    // spaces, such as "N4  ". QKeySequence::toString gives its portable form by default, so the
    // shortcuts read the same under any locale.
    for (QAction* action : form->findChild<QMenu*>("PopupMenu1")->actions())
        items << (action->objectName() + ' ' + action->text() + ' ' +
                  action->shortcut().toString());
    QCOMPARE(
        items,
        QStringList({"N1 Добавить строку F5", "N3 Очистить строку F3",
                     "N2 Удалить ПОСЛЕДНЮЮ строку F8", "N4  ", "N7 Результат - в текст файл. ",
                     "N5  ", "N6 Очистить ВСЮ таблицу ", "ClipboardSeparator  ",
                     "CopyCells Копировать Ctrl+C", "PasteCells Вставить Ctrl+V", "UndoSeparator  ",
                     "Undo Отменить Ctrl+Z", "Redo Повторить Ctrl+Shift+Z", "FleetSeparator  ",
                     "OpenFleet Открыть флот… Ctrl+O", "SaveFleet Сохранить флот как… Ctrl+Shift+S",
                     "RecentFleetsItem Недавние флоты ", "PlanSeparator  ",
                     "PlanCount Подбор количества… Ctrl+G"}));
}

// The window goes without a close (as after a kill): each finished step was kept, the last one
// an undo, and an edit still open is the one thing lost.
void TForm1Test::stepsComeBackWithoutAClose() {
    QTemporaryDir dir;
    Answers answers;
    std::vector<std::vector<std::string>> cells; // as the window goes
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    TypeExampleRow(view);
    // The row keys work only while the grid or its editor has the focus, so it is put there before
    // F5 is pressed.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F5); // a row added
    QTest::keyClick(view, Qt::Key_F5);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); // and one taken back
    // Two rows at the start, four after the two F5, three after the undo. The undo is the last
    // finished step, so the next start must show three rows and not four.
    QCOMPARE(form->Grid().RowCount(), 3);
    // The text reaches the store as it is typed, yet the edit is not finished, so it is not among
    // the steps that are kept.
    TypeIntoCell(view, kColText, 2, "open", false);
    for (int col = 0; col < form->Grid().ColCount(); ++col)
        cells.push_back(form->Grid().Column(col));
    // Takes the open edit's text out of the expectation: the snapshot holds "open", but after the
    // restart this cell has to be blank.
    cells[kColText][2].clear();
    // Destroying the window runs no close, so the save made at closing does not happen. The
    // missing settings file, checked next, proves that what comes back was kept step by step.
    form.reset();
    QVERIFY(!QFile::exists(dir.filePath("wKelmarund.ini")));

    form = OpenWindow(dir.path(), answers);
    for (int col = 0; col < form->Grid().ColCount(); ++col)
        QCOMPARE(form->Grid().Column(col), cells[std::size_t(col)]);
    QVERIFY(answers.errors.isEmpty());
    // The table comes back but its undo history does not: the restored state is the new starting
    // point.
    QVERIFY(!Action(*form, "Undo")->isEnabled());
}

void TForm1Test::typingTheExampleAndCalculating() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    TypeExampleRow(view);
    QCOMPARE(Cell(*form, 1, 1), std::string("Kite"));

    // The button is clicked with the mouse, while other tests calculate with F9; both ways lead to
    // the same command.
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("6.000"));
    QCOMPARE(form->Grid().RowCount(), 3);
    // The totals row sums over the ships: count 2, ship mass 2 × 50 = 100, drive mass 2 × 10 = 20,
    // and the fleet's speed. Name, technology and text have no total and get a dash.
    const std::vector<std::string> totals = {"RES",    "-", "2",     "100.000",
                                             "20.000", "-", "6.000", "-"};
    for (int col = 0; col < 8; ++col)
        QCOMPARE(Cell(*form, col, 2), totals[std::size_t(col)]);
    // Model index (0, 5) is store cell (6, 1), the ship's own speed, equal to the fleet's because
    // there is one kind of ship.
    QCOMPARE(view->model()->data(view->model()->index(0, 5)).toString(), QStringLiteral("6.000"));
    QCOMPARE(view->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("RES"));
    QCOMPARE(view->currentIndex().row(), form->Grid().Row() - 1);
    // The calculation alone has written all the state files; the window has not been closed.
    for (const QString& name : kStateFiles)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
}

void TForm1Test::textNotYetCommittedIsSeenByTheCalculation() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    // Leaves "1.5" in its open editor, so the calculation is started in the middle of an edit.
    TypeExampleRow(view, false);
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    // Each change in the editor goes to the store at once. Were it held back until the commit, the
    // calculation would see a blank technology and not reach 6.000.
    QCOMPARE(Cell(*form, 5, 1), std::string("1.5"));
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("6.000"));
    QCOMPARE(Cell(*form, 6, 1), std::string("6.000"));
}

void TForm1Test::editorRefusesCharactersOutsideWindows1251() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    // The two letters are the bytes A8 and E6 in Windows-1251, one byte for each character.
    QLineEdit* editor = TypeIntoCell(View(*form), 1, 1, QStringLiteral("Ёж"), false);
    QVERIFY(editor);
    QCOMPARE(Cell(*form, 1, 1), std::string("\xA8\xE6"));
    // The refused character leaves both the editor's text and the store as they were, instead of
    // turning into a question mark as it does in a paste.
    Type(editor, QStringLiteral("中"));
    QCOMPARE(editor->text(), QStringLiteral("Ёж"));
    QCOMPARE(QToolTip::text(), QString::fromUtf8(kRefusedCharHint)); // and the user sees why
    QCOMPARE(Cell(*form, 1, 1), std::string("\xA8\xE6"));
    // The euro sign lies outside Latin-1 but has the byte 88 in Windows-1251, so it is accepted.
    // It also shows that the editor goes on taking text after a refusal.
    Type(editor, QStringLiteral("€"));
    QCOMPARE(Cell(*form, 1, 1), std::string("\xA8\xE6\x88"));
}

void TForm1Test::enterAndF2OpenTheEditor_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("f2") << int(Qt::Key_F2);
}

void TForm1Test::enterAndF2OpenTheEditor() {
    QFETCH(int, key);
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    // Set directly in the store, so the cell has text before any editor was opened. Enter and F2
    // must open on that text, whereas typing a character replaces it.
    form->Grid().SetCell(kColNameShip, 1, "Kite");
    QTableView* view = View(*form);
    ClickCell(view, kColNameShip, 1);
    QTest::keyClick(view, Qt::Key(key));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Kite"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor closes once the key is handled
    // Closing the editor hands the focus back to the grid; without that the next key would be
    // lost.
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string("Kite"));
}

// The table starts with 4 rows, heading included, and "Kite" in the current row 2. F5 and F9 add a
// row each (5), F8 removes the last one (3), and F3 keeps the 4 rows but blanks row 2. On the
// speed field each key must leave 4 rows and "Kite" alone.
void TForm1Test::shortcutsWorkOnlyWithTheFocusInTheGrid_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("nameInRow2");
    QTest::newRow("F5_in_grid") << int(Qt::Key_F5) << "grid" << 5 << "Kite";
    QTest::newRow("F5_in_editor") << int(Qt::Key_F5) << "editor" << 5 << "Kite";
    QTest::newRow("F5_on_speed_field") << int(Qt::Key_F5) << "speed" << 4 << "Kite";
    QTest::newRow("F8_in_grid") << int(Qt::Key_F8) << "grid" << 3 << "Kite";
    QTest::newRow("F8_on_speed_field") << int(Qt::Key_F8) << "speed" << 4 << "Kite";
    QTest::newRow("F3_in_grid") << int(Qt::Key_F3) << "grid" << 4 << "";
    QTest::newRow("F3_on_speed_field") << int(Qt::Key_F3) << "speed" << 4 << "Kite";
    // F9 calculates: the totals row is appended.
    QTest::newRow("F9_in_grid") << int(Qt::Key_F9) << "grid" << 5 << "Kite";
    QTest::newRow("F9_in_editor") << int(Qt::Key_F9) << "editor" << 5 << "Kite";
    QTest::newRow("F9_on_speed_field") << int(Qt::Key_F9) << "speed" << 4 << "Kite";
}

void TForm1Test::shortcutsWorkOnlyWithTheFocusInTheGrid() {
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(int, rowCount);
    QFETCH(QString, nameInRow2);
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    Action(*form, "N1")->trigger();
    Action(*form, "N1")->trigger();
    form->Grid().SetCell(1, 2, "Kite");
    // Makes row 2 current, the row F3 clears. F8 takes the last row whatever row is current, so
    // "Kite" survives it.
    form->Grid().SetRow(2);

    QTableView* view = View(*form);
    QWidget* target = view;
    view->setFocus();
    if (focus == "editor") {
        // The key goes to the editor itself, so these rows show that a shortcut still reaches the
        // command from inside an open edit.
        QTest::keyClick(view, Qt::Key_F2);
        target = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(target));
    } else if (focus == "speed") {
        target = Edit1(*form);
        target->setFocus();
    }
    // Checks the starting point: if the focus were elsewhere, the rows that expect no change would
    // pass for the wrong reason.
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(form->Grid().RowCount(), rowCount);
    QCOMPARE(QString::fromStdString(Cell(*form, 1, 2)), nameInRow2);
}

// Both commands hit row 2, the totals row: F8 because it is the last row, the calculation because
// it builds the totals anew.
void TForm1Test::keysStayInTheGridWhenTheEditedRowGoes_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("F8_on_the_last_row") << "F8";
    QTest::newRow("calculating_from_the_totals_row") << "SB1";
}

// The command removes the row whose editor is open; afterwards the keys still reach the grid.
void TForm1Test::keysStayInTheGridWhenTheEditedRowGoes() {
    QFETCH(QString, command);
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    kvStringGrid& grid = form->Grid();
    TypeExampleRow(view);
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QCOMPARE(grid.RowCount(), 3); // the totals row is row 2
    // Opens the editor in the very row that the command is about to remove.
    QLineEdit* editor = TypeIntoCell(view, kColText, 2, "note", false);
    QVERIFY(editor);
    if (command == "F8")
        QTest::keyClick(editor, Qt::Key_F8);
    else
        QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    // Lets the closing editor finish and be deleted before the focus is examined; the focus could
    // still be moved by that deletion.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counted after the command, since removing a row and calculating again need not leave the
    // same number. F5 is then measured against this value.
    const int rows = grid.RowCount();

    QCOMPARE(QApplication::focusWidget(), view);
    // Sent to whatever widget has the focus, not to the grid by name, so the step fails if the
    // focus was lost with the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(grid.RowCount(), rows + 1);
    const int row = grid.Row();
    // Typing must open a fresh editor in the current cell and land in the store, which shows that
    // the grid is fully usable again and not merely focused.
    Type(QApplication::focusWidget(), "z");
    QCOMPARE(Cell(*form, grid.Col(), row), std::string("z"));
}

void TForm1Test::menuOpensFromTheHeadersAndTheKeyboard() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    auto* menu = form->findChild<QMenu*>("PopupMenu1");
    // Sends the context menu event straight to the area, as a desktop delivers it after a right
    // click. The point (5, 5) lies inside both headers and the cell area.
    const auto rightClick = [](QWidget* area) {
        const QPoint pos(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area->mapToGlobal(pos));
        QApplication::sendEvent(area, &event);
    };
    const struct {
        const char* name;
        std::function<void()> ask;
    } ways[] = {
        {"right_click_on_a_cell", [&] { rightClick(view->viewport()); }},
        {"right_click_on_the_header_row",
         [&] { rightClick(view->horizontalHeader()->viewport()); }},
        {"right_click_on_the_number_column",
         [&] { rightClick(view->verticalHeader()->viewport()); }},
        {"shift_f10", [&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); }},
        {"menu_key", [&] { QTest::keyClick(view, Qt::Key_Menu); }},
    };
    for (const auto& way : ways) {
        view->setFocus();
        way.ask();
        // The menu may come up only after a turn of the event loop, so the check waits for it
        // instead of looking once.
        QTRY_VERIFY2(menu->isVisible(), way.name);
        // Hidden before the next way is tried; a menu left open would make the following check
        // pass without anything having opened it.
        menu->hide();
    }
}

void TForm1Test::copyPasteAndDeleteOfCellRanges() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    kvStringGrid& grid = form->Grid();
    grid.SetRowCount(3);
    grid.SetCell(0, 2, "2");
    const std::vector<std::vector<std::string>> fleet = {{"Kite", "2", "50"}, {"Hawk", "3", "80"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid.SetCell(c + 1, r + 1, fleet[std::size_t(r)][std::size_t(c)]);
    QTableView* view = View(*form);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Selects a range as a user does, with a click on the top left cell and a Shift+click on the
    // bottom right one. The last one becomes the current cell, and later steps start from there.
    auto selectCells = [view](int left, int top, int right, int bottom) {
        ClickCell(view, left, top);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->visualRect(view->model()->index(bottom - 1, right - 1)).center());
    };

    selectCells(1, 1, 2, 2);
    // The copy is plain text as spreadsheets exchange it: tabs between cells and a line break
    // after every row, the last one included.
    QTest::keySequence(view, QKeySequence::Copy);
    QCOMPARE(clipboard->text(), QStringLiteral("Kite\t2\nHawk\t3\n"));

    // An open editor keeps Ctrl+C and Ctrl+V for its own text. A pasted cell goes in at the
    // cursor as the grid's paste writes it, its number in the table's form.
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keySequence(editor, QKeySequence::Copy);
    QCOMPARE(clipboard->text(), QStringLiteral("3")); // the shift-clicked cell is current
    // A single cell in the form a spreadsheet copies, with a thousands separator and a closing
    // line break. It becomes 1234.5, and at cursor position 1, after the "3", the cell reads
    // 31234.5.
    clipboard->setText("1,234.5\n");
    editor->setCursorPosition(1);
    QTest::keySequence(editor, QKeySequence::Paste);
    QCOMPARE(Cell(*form, 2, 2), std::string("31234.5"));
    QCOMPARE(QApplication::focusWidget(), editor);
    // Several cells go to the grid as a range from the edited cell; the edit ends first.
    clipboard->setText("x\ty\nz");
    // From the edited cell (2, 2), x and y fill row 2 and z goes to (2, 3). That row does not
    // exist yet, so the table grows from 3 rows to 4. The short second line leaves (3, 3) blank.
    QTest::keySequence(editor, QKeySequence::Paste);
    QCOMPARE(form->findChild<GridView*>("kvSG1")->Editor(), nullptr);
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(grid.Column(2), (std::vector<std::string>{"Count", "2", "x", "z"}));
    QCOMPARE(grid.Column(3), (std::vector<std::string>{"MassShip", "50", "y", ""}));
    // One undo takes the paste back, another the edit.
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(Cell(*form, 2, 2), std::string("31234.5"));
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The whole edit, the paste into the editor included, is one step that goes back to "3", the
    // text before the editor was opened.
    QCOMPARE(Cell(*form, 2, 2), std::string("3"));
    QCOMPARE(Cell(*form, 3, 2), std::string("80"));

    // Three lines pasted from row 2 on fill rows 2 to 4, so the table grows to 5 rows. The closing
    // line break does not count as a fourth line, and the added row gets its number, 4.
    clipboard->setText("a\tb\r\nc\td\r\ne\tf\r\n");
    ClickCell(view, 3, 2);
    QTest::keySequence(view, QKeySequence::Paste);
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.Column(3), (std::vector<std::string>{"MassShip", "50", "a", "c", "e"}));
    QCOMPARE(grid.Column(4), (std::vector<std::string>{"MassDrive", "", "b", "d", "f"}));
    QCOMPARE(Cell(*form, 0, 4), std::string("4"));

    // A character Windows-1251 cannot hold becomes '?', and the user is told, in no error box.
    clipboard->setText(QStringLiteral("中"));
    // The current cell is still (3, 2) from the click before, so the character replaces the "a"
    // there.
    QTest::keySequence(view, QKeySequence::Paste);
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(answers.notices.size(), 1);
    QVERIFY(answers.notices.constFirst().contains(
        QStringLiteral("1 знак, которого нет в кодировке Windows-1251")));
    QCOMPARE(grid.Column(3), (std::vector<std::string>{"MassShip", "50", "?", "c", "e"}));

    // The one byte without a character survives the trip through the clipboard.
    grid.SetCell(1, 2, "a\x98z");
    selectCells(1, 2, 1, 2);
    QTest::keySequence(view, QKeySequence::Copy);
    ClickCell(view, 4, 1);
    QTest::keySequence(view, QKeySequence::Paste);
    QCOMPARE(Cell(*form, 4, 1), std::string("a\x98z"));
    // The count of notices is unchanged, so this byte was not treated as a character that had to
    // be replaced.
    QCOMPARE(answers.notices.size(), 1);

    // Covers columns 2 and 3 of rows 1 to 3. The "e" in row 4, the names in column 1 and the "b"
    // in column 4 lie just outside and must stay.
    selectCells(2, 1, 3, 3);
    QTest::keySequence(view, QKeySequence::Delete);
    QCOMPARE(grid.Column(2), (std::vector<std::string>{"Count", "", "", "", ""}));
    QCOMPARE(grid.Column(3), (std::vector<std::string>{"MassShip", "", "", "", "e"}));
    QCOMPARE(Cell(*form, 1, 1), std::string("Kite"));
    QCOMPARE(Cell(*form, 4, 2), std::string("b"));
}

// Under ru-RU a spreadsheet reads "50,5" as a number; the copy writes it so, and the paste and
// the marks read the same form back.
void TForm1Test::numbersTravelInTheUsersLocale() {
    const QLocale before;
    // The default locale belongs to the whole process. The guard below puts the old one back even
    // when a failed check leaves the function early, since later tests paste numbers with a
    // decimal point.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    kvStringGrid& grid = form->Grid();
    // Entry 0 only fills the place of the number column, so that the index equals the store
    // column; the loops start at 1.
    const std::vector<std::string> row = {"1", "Kite", "2", "50.5", "6.000", "1e3", "", "1.5"};
    for (int c = 1; c < 8; ++c)
        grid.SetCell(c, 1, row[std::size_t(c)]);
    QTableView* view = View(*form);
    ClickCell(view, 1, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(view->model()->index(0, 6)).center());
    // Numbers in the number columns get the decimal comma with their digits kept, so 6.000 becomes
    // "6,000". "1e3" travels unchanged, and so does the "1.5" in the last column, which holds
    // text.
    QTest::keySequence(view, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Kite\t2\t50,5\t6,000\t1e3\t\t1.5\n"));
    // Blanks the row first, so the values compared below can only come from the paste.
    QTest::keySequence(view, QKeySequence::Delete);
    ClickCell(view, 1, 1);
    QTest::keySequence(view, QKeySequence::Paste);
    for (int c = 1; c < 8; ++c)
        QCOMPARE(Cell(*form, c, 1), row[std::size_t(c)]);

    // The literal is split because a hexadecimal escape takes all the hex digits that follow it:
    // unsplit, the digits of 234 would become part of the escape. A0 is the no-break space, used
    // between thousands in Russian numbers.
    grid.SetCell(kColMassDrive, 1,
                 "1\xA0"
                 "234,5");
    // The hint offers the number in the table's own form: the space between the thousands dropped
    // and the comma turned into a point.
    const QString tip =
        view->model()->data(view->model()->index(0, kColMassDrive - 1), Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("«1234.5»")), qPrintable(tip));
}

void TForm1Test::currentCellOfStoreAndViewStayOne() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    kvStringGrid& grid = form->Grid();
    // Enough rows that row 50 lies below the visible part, so setting it current in the store must
    // also scroll the view.
    grid.SetRowCount(60);
    grid.SetRow(50);
    QCOMPARE(view->currentIndex(), view->model()->index(49, grid.Col() - 1));
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));

    // The other direction: a click in the view moves the current cell of the store.
    ClickCell(view, 3, 48);
    QCOMPARE(grid.Row(), 48);
    QCOMPARE(grid.Col(), 3);

    // Row 59 is the last of the 60 rows, numbered from 0. Removing it leaves the store's current
    // row at 58, which is model row 57, and column 3 stays current as model column 2.
    grid.SetRow(59);
    Action(*form, "N2")->trigger();
    QCOMPARE(grid.Row(), 58);
    QCOMPARE(view->currentIndex(), view->model()->index(57, 2));
}

void TForm1Test::columnWidthsFollowTheStoreAndTheUser() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    kvStringGrid& grid = form->Grid();
    // Section 2 of the view is store column 3. A width set in the view must reach the store, and
    // one set in the store must reach the view.
    view->horizontalHeader()->resizeSection(2, 120);
    QCOMPARE(grid.ColWidth(3), 120);
    grid.SetColWidth(5, 30);
    QCOMPARE(view->horizontalHeader()->sectionSize(4), 30);

    // The number column is the vertical header and has no section to resize, so its right edge is
    // dragged: pressed on the last pixel, moved to x = 60 and released there.
    QWidget* leftColumn = view->verticalHeader()->viewport();
    QTest::mousePress(leftColumn, Qt::LeftButton, {}, QPoint(leftColumn->width() - 1, 5));
    QTest::mouseMove(leftColumn, QPoint(60, 5));
    QTest::mouseRelease(leftColumn, Qt::LeftButton, {}, QPoint(60, 5));
    QCOMPARE(grid.ColWidth(0), 60);
    QCOMPARE(view->verticalHeader()->width(), 60);
}

void TForm1Test::closingSavesAndTheNextStartRestores() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    TypeExampleRow(View(*form));
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    // The new row goes in above the totals, so "towed" is typed into row 2 and the totals move to
    // row 3, read back below as model row 2.
    Action(*form, "N1")->trigger();
    TypeIntoCell(View(*form), 7, 2, "towed");
    // The calculation has already written these files. They are removed so that the ones found
    // after the close are known to come from the close.
    for (const QString& name : kStateFiles)
        QFile::remove(dir.filePath(name));

    QVERIFY(form->close());
    QVERIFY(answers.errors.isEmpty());
    for (const QString& name : kStateFiles)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(ReadAll(dir.filePath("~7.col")).contains("towed"));

    Answers again;
    // The first window is closed but still exists, so its table serves as the expectation for the
    // restored one.
    auto next = OpenWindow(dir.path(), again);
    QVERIFY(again.errors.isEmpty());
    QCOMPARE(next->Grid().RowCount(), form->Grid().RowCount());
    for (int col = 0; col < 8; ++col)
        QCOMPARE(next->Grid().Column(col), form->Grid().Column(col));
    QCOMPARE(Edit1(*next)->text(), QStringLiteral("6.000"));
    QCOMPARE(View(*next)->model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("RES"));
}

void TForm1Test::restoreFailureStillOpensTheWindow() {
    QTemporaryDir dir;
    Answers answers;
    auto first = OpenWindow(dir.path(), answers);
    TypeExampleRow(View(*first));
    QTest::mouseClick(first->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QVERIFY(first->close());

    const std::string unreadable = QFile::encodeName(dir.filePath("~3.col")).toStdString();
    // The hook is asked before a file step with the step and the full path. A nonzero errno makes
    // that step fail, and 0 lets it go ahead, so only the reading of column 3 is hit.
    SetFaultHook([&](FileStep step, const std::string& path) {
        return step == FileStep::Open && path == unreadable ? EACCES : 0;
    });
    // The hook is global to the process. Clearing it on every way out keeps the fault from
    // reaching the tests that follow.
    const auto noFaults = qScopeGuard([] { SetFaultHook({}); });
    Answers again;
    auto next = OpenWindow(dir.path(), again);
    QCOMPARE(again.errors, QStringList({"Cannot open file " + dir.filePath("~3.col") + '.'}));
    QVERIFY(next->isVisible());
    // The speed and the columns before the broken one are restored, so one unreadable file costs
    // part of the table and not all of it.
    QCOMPARE(Edit1(*next)->text(), QStringLiteral("6.000"));
    QCOMPARE(Cell(*next, 1, 1), std::string("Kite"));
    QCOMPARE(Cell(*next, 3, 1), std::string()); // the restore stopped at column 3
    // The window stays usable: three rows had come back, and adding one gives four.
    Action(*next, "N1")->trigger();
    QCOMPARE(next->Grid().RowCount(), 4);
}

void TForm1Test::saveFailureAtCloseKeepsTheWindowOpen() {
    QTemporaryDir dir;
    // An ordinary file takes the place of the program's folder, so no path below it can be
    // created. Starting there shows no error, as no saved state is found, and the trouble first
    // appears at the save.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Answers answers;
    auto form = OpenWindow(dir.filePath("file"), answers);
    QVERIFY(answers.errors.isEmpty());

    // A refused close keeps the window with its unsaved table on screen. Closing it anyway would
    // lose the table.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(answers.errors.size(), 1);
    const QString expected = "Cannot create file " + dir.filePath("file") + "/~0.col.";
    QCOMPARE(answers.errors.constFirst(), expected);
}

void TForm1Test::logoutSavesTheOpenEditAndTheWindowGoesOn() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QLineEdit* editor = TypeIntoCell(View(*form), 1, 1, QStringLiteral("Буря"), false);
    QVERIFY(editor);
    int asked = 0;
    // The callback asks the session manager whether the user may be asked. The comma expression
    // counts the call and then answers yes, so the zero checked next shows that a save that works
    // does not call it.
    QVERIFY(form->SaveForSession([&] { return ++asked, true; }));
    QCOMPARE(asked, 0); // nothing to ask about
    kvStringGrid restored;
    std::string speed;
    // Reads the files back through the core functions without a second window. The grid has to be
    // set up as a fleet table before it can be filled.
    SetupFleetTable(restored);
    RestoreAtStart(QFile::encodeName(dir.path() + '/').toStdString(), restored, speed);
    QCOMPARE(ToQString(restored.Cell(1, 1)), QStringLiteral("Буря"));
    // The count was left blank and is saved as "0": the save fills blanks in the number cells.
    QCOMPARE(restored.Cell(2, 1), std::string_view("0"));
    QVERIFY(form->isVisible());
    // The same editor object is still open, so the save neither committed nor closed the edit, and
    // the user can type on.
    QCOMPARE(static_cast<GridView*>(View(*form))->Editor(), editor); // the edit goes on
    Type(editor, QStringLiteral("!"));
    QCOMPARE(Cell(*form, 1, 1), ToCp1251(QStringLiteral("Буря!")).value());

    // A failed save is shown when the session manager lets the user be asked, and then stops
    // the logout; when it does not, nothing is shown and the logout goes on.
    QFile::remove(dir.filePath("~3.col"));
    QVERIFY(QDir(dir.path()).mkdir("~3.col"));
    QVERIFY(form->SaveForSession([] { return false; }));
    QVERIFY(answers.errors.isEmpty());
    QVERIFY(!form->SaveForSession([] { return true; }));
    QCOMPARE(answers.errors, QStringList("Cannot create file " + dir.path() + "/~3.col."));
    QVERIFY(form->isVisible());
}

// The first and the last are real folders put in the way of a file; the two in the middle are
// errors injected through the fault hook at a chosen step and file.
enum class Fault { FolderInPlaceOfAColumnFile, SettingsFileRefused, DiskFull, ReportPathIsAFolder };

void TForm1Test::failedSaveShowsItsMessageAndChangesNothing_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("command"); // the calculate button, closing, or the report
    QTest::addColumn<QString>("shown");   // %1: the program's folder
    QTest::newRow("calculate_folder_in_place_of_a_column_file")
        << Fault::FolderInPlaceOfAColumnFile << "SB1"
        << "Cannot create file %1/~3.col.";
    QTest::newRow("close_folder_in_place_of_a_column_file")
        << Fault::FolderInPlaceOfAColumnFile << "close"
        << "Cannot create file %1/~3.col.";
    QTest::newRow("calculate_settings_file_refused") << Fault::SettingsFileRefused << "SB1"
                                                     << "Unable to write to %1/wKelmarund.ini.";
    QTest::newRow("close_settings_file_refused") << Fault::SettingsFileRefused << "close"
                                                 << "Unable to write to %1/wKelmarund.ini.";
    QTest::newRow("calculate_disk_full") << Fault::DiskFull << "SB1"
                                         << "Stream write error.";
    QTest::newRow("close_disk_full") << Fault::DiskFull << "close"
                                     << "Stream write error.";
    QTest::newRow("report_path_is_a_folder") << Fault::ReportPathIsAFolder << "N7"
                                             << "File access denied.";
}

// A save that fails shows its message once; the saved files keep every byte, the table and the
// speed on screen stay as they were and the window stays open.
void TForm1Test::failedSaveShowsItsMessageAndChangesNothing() {
    QFETCH(Fault, fault);
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    TypeExampleRow(View(*form));
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QVERIFY(answers.errors.isEmpty());

    // Ends in a slash, because the hook compares whole paths and the saved names are appended to
    // this text.
    const std::string folder = QFile::encodeName(dir.path() + '/').toStdString();
    // Arms the hook for one step on one file. The inner function copies what it uses, since it is
    // called long after the arguments of this one are gone.
    const auto failAt = [&](FileStep failing, const std::string& name, int error) {
        SetFaultHook([=](FileStep step, const std::string& path) {
            return step == failing && path == folder + name ? error : 0;
        });
    };
    const auto noFaults = qScopeGuard([] { SetFaultHook({}); });
    switch (fault) {
    case Fault::FolderInPlaceOfAColumnFile:
        QVERIFY(QFile::remove(dir.filePath("~3.col")));
        QVERIFY(QDir(dir.path()).mkdir("~3.col"));
        break;
    case Fault::SettingsFileRefused:
        failAt(FileStep::Create, "wKelmarund.ini", EACCES);
        break;
    case Fault::DiskFull:
        failAt(FileStep::Write, "~2.col", ENOSPC);
        break;
    case Fault::ReportPathIsAFolder:
        QVERIFY(QDir(dir.path()).mkdir("r.TXT"));
        answers.reportPath = dir.filePath("r.TXT");
        break;
    }
    // Taken after the fault is in place, so the folder put there by the test is part of the
    // expected state and only the command's own changes would show.
    const auto files = kel::test::Snapshot(folder);
    std::vector<std::vector<std::string>> cells;
    for (int col = 0; col < form->Grid().ColCount(); ++col)
        cells.push_back(form->Grid().Column(col));
    const QString speed = Edit1(*form)->text();

    if (command == "SB1")
        QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    else if (command == "close")
        QVERIFY(!form->close());
    else
        Action(*form, "N7")->trigger();

    // The folder is filled in where the message has %1. The list must hold exactly this one entry,
    // so neither a second box nor a different first error passes.
    QCOMPARE(answers.errors, QStringList({shown.arg(dir.path())}));
    QVERIFY(form->isVisible());
    QVERIFY(kel::test::Snapshot(folder) == files);
    for (int col = 0; col < form->Grid().ColCount(); ++col)
        QCOMPARE(form->Grid().Column(col), cells[std::size_t(col)]);
    QCOMPARE(Edit1(*form)->text(), speed);
}

void TForm1Test::calculationOverflowIsShownOnce() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    // The drive mass and the technology alone multiply to 1e600, and the tiny ship mass pushes the
    // speed further up, while a double ends near 1.8e308.
    const QStringList texts = {"big", "1", "1e-300", "1e300", "1e300"};
    for (int i = 0; i < texts.size(); ++i)
        TypeIntoCell(view, i + 1, 1, texts[i]);
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QCOMPARE(answers.errors, QStringList({"Floating point overflow."}));
    // The speed field is reset to "0.000", but the calculation stops there: no totals row is added
    // and no column file is written.
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("0.000"));
    QCOMPARE(form->Grid().RowCount(), 2);
    QVERIFY(!QFile::exists(dir.filePath("~0.col")));
}

// On a long table the current row stays on the last ship and the totals row below it comes into
// view.
void TForm1Test::calculationBringsTheTotalsRowIntoView() {
    constexpr int kShips = 2000;
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    kvStringGrid& grid = form->Grid();
    // One row more than the ships, for the headings. Every ship is alike, so the fleet's speed is
    // still 6.000: the count appears above and below the line and cancels out.
    grid.SetRowCount(kShips + 1);
    for (int row = 1; row <= kShips; ++row)
        for (const auto& [col, text] : {std::pair{kColNameShip, "Kite"},
                                        {kColCount, "2"},
                                        {kColMassShip, "50"},
                                        {kColMassDrive, "10"},
                                        {kColTechDrive, "1.5"}})
            grid.SetCell(col, row, text);
    // Puts the current cell and the view at the top, some two thousand rows away from where the
    // totals will appear.
    ClickCell(view, kColNameShip, 1);

    QTest::keyClick(view, Qt::Key_F9);
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(grid.RowCount(), kShips + 2);
    QCOMPARE(grid.Row(), kShips); // the last ship
    // True only when the whole cell lies within the viewport; one cut off at the lower edge does
    // not count as shown.
    const auto shown = [&](int row) {
        const QRect cell = view->visualRect(view->model()->index(row - 1, 0));
        return view->viewport()->rect().contains(cell);
    };
    QVERIFY(shown(kShips));
    QVERIFY(shown(kShips + 1));
    QCOMPARE(Cell(*form, 0, kShips + 1), std::string("RES"));
    // What a reader reads in the speed field.
    QCOMPARE(QAccessible::queryAccessibleInterface(Edit1(*form))->text(QAccessible::Value),
             QStringLiteral("6.000"));
}

void TForm1Test::reportGoesToTheChosenFile() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    // No path is set yet, so this first report is cancelled. It must leave the blanks in the table
    // and write no file.
    Action(*form, "N7")->trigger();
    QCOMPARE(answers.reportAsked, 1);
    QCOMPARE(answers.dialogFolder, QDir(dir.path()).canonicalPath());
    QCOMPARE(Cell(*form, 1, 1), std::string()); // a cancelled report fills no blanks
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    auto* sd1 = form->findChild<QFileDialog*>("SD1");
    QCOMPARE(sd1->nameFilters(), QStringList({"Текстовые файлы (*.TXT *.txt)", "Все файлы (*)"}));
    QCOMPARE(sd1->defaultSuffix(), QStringLiteral("TXT"));
    QCOMPARE(sd1->acceptMode(), QFileDialog::AcceptSave);

    answers.reportPath = dir.filePath("fleet.TXT");
    TypeExampleRow(View(*form));
    Action(*form, "N7")->trigger();
    QVERIFY(answers.errors.isEmpty());
    const QByteArray report = ReadAll(dir.filePath("fleet.TXT"));
    QVERIFY(report.startsWith("Vorlanthex.   Date = "));
    QVERIFY(report.contains("Kite"));

    // The dialog is cancelled again, but the stub notes what it proposes before answering: the
    // file chosen last time.
    answers.reportPath.reset();
    Action(*form, "N7")->trigger();
    QCOMPARE(answers.dialogProposes, QStringList({dir.filePath("fleet.TXT")}));
}

// Qt's file dialog history, shared by every Qt program, points at a folder that cannot be read:
// the window starts, the report's dialog opens in the program's folder, and the history stays
// as it was.
void TForm1Test::qtDialogHistoryIsNeitherReadNorWritten() {
    const QByteArray history = "[FileDialog]\nlastVisited=file://" +
                               QFile::encodeName(configHome_.filePath("locked")) +
                               "\nhistory=file:///proc\n";
    QVERIFY(QDir(configHome_.path()).mkdir("locked"));
    // Takes every permission from the folder that the history names, so a dialog that followed the
    // history would start in a place it cannot list.
    QFile::setPermissions(configHome_.filePath("locked"), QFileDevice::Permissions());
    const QString conf = configHome_.filePath("QtProject.conf");
    {
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(history);
    }
    QTemporaryDir dir;
    Answers answers;
    {
        // The window lives in a block of its own because Qt's file dialog writes its history when
        // it is destroyed. The file is compared only after that has happened.
        auto form = OpenWindow(dir.path(), answers);
        QVERIFY(form->isVisible());
        Action(*form, "N7")->trigger();
        QCOMPARE(answers.dialogFolder, QDir(dir.path()).canonicalPath());
    }
    QCOMPARE(ReadAll(conf), history);
}

void TForm1Test::emptyingTheTableAsksFirst() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    Action(*form, "N1")->trigger();
    Action(*form, "N1")->trigger();
    form->Grid().SetCell(1, 1, "Kite");
    // Declining must leave the row count and the text alone; the same command is then confirmed.
    answers.confirm = false;
    Action(*form, "N6")->trigger();
    QCOMPARE(answers.confirmAsked, 1);
    QCOMPARE(form->Grid().RowCount(), 4);
    QCOMPARE(Cell(*form, 1, 1), std::string("Kite"));

    answers.confirm = true;
    Action(*form, "N6")->trigger();
    // An emptied table is not without rows: the headings and one blank row numbered 1 remain,
    // which the view shows as a single row.
    QCOMPARE(form->Grid().RowCount(), 2);
    QCOMPARE(Cell(*form, 1, 1), std::string());
    QCOMPARE(Cell(*form, 0, 1), std::string("1"));
    QCOMPARE(View(*form)->model()->rowCount(), 1);
}

void TForm1Test::plannedCountIsAppliedAsOneStep() {
    // A ship of mass 100 without a drive, which only slows the fleet. With 2 Kites the speed is
    // 600 / (100 + 100) = 3, where the Kites alone reach 6.
    const QStringList barge = {"Ark", "1", "100", "0", "0"};
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    TypeExampleRow(view);
    QTest::keyClick(view, Qt::Key_F5);
    for (int col = kColNameShip; col <= kColTechDrive; ++col)
        TypeIntoCell(view, col, 2, barge[col - kColNameShip]);
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("3.000"));

    // 300c / (50c + 100) reaches 4.5 from 6 Kites on; the decimal comma is read as a paste reads
    // it.
    QString shownAnswer;
    // Runs inside AskShipCount while the planner is open, and Return accepts the dialog. For 4.5
    // the equation 300c = 4.5 × (50c + 100) gives 75c = 450, so c = 6, which is 4 more than the 2
    // there now.
    answers.planCount = [&](CountDialog& dialog) {
        auto* target = dialog.findChild<QLineEdit*>("TargetSpeed");
        QCOMPARE(target->text(), QStringLiteral("3.000"));
        target->selectAll();
        Type(target, "4,5");
        shownAnswer = dialog.findChild<QLabel*>("Answer")->text();
        QTest::keyClick(target, Qt::Key_Return);
    };
    // The current cell decides which ship is planned, so row 1 has to be chosen first.
    ClickCell(view, kColCount, 1);
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QVERIFY2(answers.errors.isEmpty(), qPrintable(answers.errors.join('\n')));
    QVERIFY2(shownAnswer.contains(QStringLiteral("<b>6</b> (на 4 больше, чем сейчас)")),
             qPrintable(shownAnswer));
    QCOMPARE(Cell(*form, kColCount, 1), std::string("6"));
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("4.500"));
    QCOMPARE(Cell(*form, kColSpeed, 3), std::string("4.500"));

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); // count and calculation together
    QCOMPARE(Cell(*form, kColCount, 1), std::string("2"));
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("3.000"));

    // Esc changes nothing; the totals row is no row to plan.
    answers.planCount = [](CountDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(Cell(*form, kColCount, 1), std::string("2"));
    // A new step would have emptied the redo list left by the undo above. That it is still there
    // shows that a cancelled plan records no step.
    QVERIFY(Action(*form, "Redo")->isEnabled());
    // Row 3 holds the totals, below the two ships, and is refused with a message before any dialog
    // is needed.
    ClickCell(view, kColCount, 3);
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(answers.errors, QStringList(ErrorBoxText(QString::fromUtf8(kPlanNeedsDataRow))));
}

void TForm1Test::undoAndRedoTakeBackCommandsAndWriteNoFile() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    QAction* undo = Action(*form, "Undo");
    QAction* redo = Action(*form, "Redo");
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    TypeExampleRow(view);
    QTest::keyClick(view, Qt::Key_F5);
    TypeIntoCell(view, kColNameShip, 2, "Hawk");
    QTest::mouseClick(form->findChild<QToolButton*>("SB1"), Qt::LeftButton);
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("6.000"));
    // Taken right after the calculation has saved. Removing a row, undoing and redoing are then
    // checked against these files.
    const auto files = kel::test::Snapshot(QFile::encodeName(dir.path()).toStdString());
    const std::vector<std::string> totals = form->Grid().Column(kColN);
    QCOMPARE(form->Grid().RowCount(), 4);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_F8); // the totals row goes
    QCOMPARE(form->Grid().RowCount(), 3);
    QVERIFY(undo->isEnabled());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Grid().RowCount(), 4);
    QCOMPARE(form->Grid().Column(kColN), totals);
    QCOMPARE(Cell(*form, kColSpeed, 3), std::string("6.000"));

    // One undo takes back everything the calculation did: the totals row, the ships' speeds and
    // the speed field, which returns to the "0.00" of the start.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); // the calculation
    QCOMPARE(form->Grid().RowCount(), 3);
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("0.00"));
    QCOMPARE(Cell(*form, kColSpeed, 1), std::string());
    QCOMPARE(Cell(*form, kColNameShip, 2), std::string("Hawk"));
    QVERIFY(redo->isEnabled());

    // Ctrl+Y is a second key for redo beside the Ctrl+Shift+Z shown in the menu. The first redo
    // brings the calculation back, the second repeats the removal of the totals row, which leaves
    // nothing to redo.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Edit1(*form)->text(), QStringLiteral("6.000"));
    QCOMPARE(form->Grid().RowCount(), 4);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form->Grid().RowCount(), 3);
    QVERIFY(!redo->isEnabled());
    QVERIFY(kel::test::Snapshot(QFile::encodeName(dir.path()).toStdString()) == files);

    // Back to the table of the start, and no further.
    while (undo->isEnabled())
        undo->trigger();
    QCOMPARE(form->Grid().RowCount(), 2);
    for (int col = 1; col < kFleetColumns; ++col)
        QCOMPARE(Cell(*form, col, 1), std::string());
    QVERIFY(answers.errors.isEmpty());
}

// Each finished edit is one step; Esc gives back the text from the start of the edit and is no
// step; Ctrl+Z in an open editor undoes its text first, then the table's steps.
void TForm1Test::editsAreStepsAndEscAndUndoActOnTheEditorFirst() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    TypeIntoCell(view, kColNameShip, 1, "Kite");
    TypeIntoCell(view, kColCount, 1, "12");

    ClickCell(view, kColNameShip, 1);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // F2 opens the editor on the old text, so it is selected for the typing to replace it.
    editor->selectAll();
    Type(editor, "Hawk");
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string("Hawk")); // seen by commands at once
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The store had already followed the typing to "Hawk", so Esc has to write the old text back
    // and not merely close the editor.
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string("Kite"));

    editor = TypeIntoCell(view, kColCount, 1, "34", false);
    QVERIFY(editor);
    QCOMPARE(Cell(*form, kColCount, 1), std::string("34"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QString::fromStdString(Cell(*form, kColCount, 1)), editor->text());
    // How much text one undo takes back is up to QLineEdit, so no exact result is expected, only
    // that something went and that the store followed.
    QVERIFY(editor->text() != "34");
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("34"));
    QCOMPARE(Cell(*form, kColCount, 1), std::string("34"));
    // Walks the editor's own history to its end, which is the cell's text before the edit, "12".
    // After each undo the store must equal the editor.
    while (editor->isUndoAvailable()) {
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QString::fromStdString(Cell(*form, kColCount, 1)), editor->text());
    }
    QCOMPARE(Cell(*form, kColCount, 1), std::string("12"));
    // Nothing left in the editor: the next Ctrl+Z ends the edit and undoes the table.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    // The edit was back at its starting text and so left no step of its own; the undo reaches the
    // earlier one that typed "12" and blanks the cell.
    QCOMPARE(Cell(*form, kColCount, 1), std::string());
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string("Kite"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string());
    QVERIFY(!Action(*form, "Undo")->isEnabled());

    // Typing is a new change, after which the table has nothing to redo; the editor's own redo
    // comes first.
    QAction* redo = Action(*form, "Redo");
    QVERIFY(redo->isEnabled());
    editor = TypeIntoCell(view, kColText, 1, "x", false);
    QVERIFY(editor);
    // Typing makes the table's redo list stale at once, before the edit is finished. The action is
    // enabled again below only because the editor now has something to redo.
    QVERIFY(!redo->isEnabled());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(redo->isEnabled());
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Cell(*form, kColText, 1), std::string("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!redo->isEnabled());
}

void TForm1Test::numbersThatCountAsZeroAreMarked() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QAbstractItemModel* model = View(*form)->model();
    kvStringGrid& grid = form->Grid();
    grid.SetRowCount(3);
    // A comma where the table wants a point, which the calculation reads as 0. The same text in
    // the name column is ordinary text and gets no mark.
    grid.SetCell(kColMassShip, 1, "1,5");
    grid.SetCell(kColMassShip, 2, "1.5");
    grid.SetCell(kColNameShip, 2, "1,5");
    const auto item = [&](int col, int row) { return model->index(row - 1, col - 1); };
    // A marked cell answers the role with a nonzero number, an unmarked one with an invalid
    // QVariant. Mark and hint come together, while the displayed text stays as the user wrote it.
    QVERIFY(model->data(item(kColMassShip, 1), kNumberMarkRole).toInt() != 0);
    QCOMPARE(model->data(item(kColMassShip, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("Не число: считается как 0. Десятичный разделитель — точка: «1.5»"));
    QCOMPARE(model->data(item(kColMassShip, 1)).toString(), QStringLiteral("1,5"));
    QVERIFY(!model->data(item(kColMassShip, 2), kNumberMarkRole).isValid());
    QVERIFY(!model->data(item(kColMassShip, 2), Qt::ToolTipRole).isValid());
    QVERIFY(!model->data(item(kColNameShip, 2), kNumberMarkRole).isValid());
}

void TForm1Test::gridColoursReadWellInAnyTheme_data() {
    AddYesNoRows("dark", "dark_theme", "light_theme");
}

// Measured on the painted grid: the texts on silver, a mark on silver and on the selection, the
// ring of the current cell in a selected range; under a dark theme with white text too.
void TForm1Test::gridColoursReadWellInAnyTheme() {
    QFETCH(bool, dark);
    const QPalette theme = QApplication::palette();
    // Declared before the window, so it runs after the window is gone; the old palette is then
    // back for the next test.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(theme); });
    if (dark) {
        QPalette palette = theme;
        // Only the first entry names its type. The element type of the list is deduced from it,
        // and the plain braces of the others are converted to it.
        for (auto [role, colour] : {std::pair{QPalette::Window, "#202020"},
                                    {QPalette::Base, "#000000"},
                                    {QPalette::Text, "#ffffff"},
                                    {QPalette::WindowText, "#ffffff"},
                                    {QPalette::Highlight, "#3190cb"},
                                    {QPalette::HighlightedText, "#ffffff"}})
            palette.setColor(role, QColor(colour));
        QApplication::setPalette(palette);
    }
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    kvStringGrid& grid = form->Grid();
    grid.SetRowCount(4);
    for (int row = 1; row < 4; ++row) {
        grid.SetCell(kColNameShip, row, "HHH");
        grid.SetCell(kColMassShip, row, "1,5"); // marked
    }
    // Rows 1 and 2 selected, the current cell (MassShip, 1) among them; row 3 not.
    const auto item = [&](int col, int row) { return view->model()->index(row - 1, col - 1); };
    // The grid needs the focus, as the colours of a selection and the ring of the current cell can
    // depend on it.
    view->setFocus();
    view->setCurrentIndex(item(kColMassShip, 1));
    // Comes after setCurrentIndex, which changes the selection itself and would replace the range
    // if it were called later.
    view->selectionModel()->select(QItemSelection(item(kColNameShip, 1), item(kColMassShip, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    // The picture covers the viewport, so a cell's visualRect gives its pixels directly as long as
    // one logical pixel is one device pixel.
    const QImage shot = view->viewport()->grab().toImage();
    const auto rect = [&](int col, int row) { return view->visualRect(item(col, row)); };
    const auto at = [&](QPoint p) { return shot.pixelColor(p); };
    // The left half of the cell, 3 pixels in from its edges. That holds the start of the text and
    // keeps clear of the grid lines, the ring and the mark in the corner.
    const auto textArea = [&](int col, int row) {
        const QRect r = rect(col, row);
        return QRect(r.left() + 3, r.top() + 3, r.width() / 2, r.height() - 6);
    };
    // A point 4 pixels in from the lower right corner, beyond the short texts, so it shows the
    // cell's background.
    const auto blank = [&](int col, int row) {
        return at(rect(col, row).bottomRight() - QPoint(4, 4));
    };
    const auto corner = [&](int col, int row) {
        return at(rect(col, row).topRight() + QPoint(-1, 1));
    };

    // Row 3 is unselected and gives the plain background. Row 2 is selected without the current
    // cell, so its colour is the selection's alone.
    const QColor silver = blank(kColNameShip, 3);
    const QColor selection = blank(kColNameShip, 2);
    QCOMPARE(silver, QColor(0xC0, 0xC0, 0xC0));
    // The minimum is 4.5 for texts and 3 for marks, the ring and the selection, as the
    // accessibility guidelines ask. The theme's white text on silver would reach about 1.8, so the
    // grid cannot simply take the theme's text colour.
    const struct {
        const char* what;
        QColor fore;
        QColor back;
        double least;
    } pairs[] = {
        {"text on silver", Ink(shot, textArea(kColNameShip, 3), silver), silver, 4.5},
        {"marked text on silver", Ink(shot, textArea(kColMassShip, 3), silver), silver, 4.5},
        {"text on the selection", Ink(shot, textArea(kColNameShip, 2), selection), selection, 4.5},
        {"mark on silver", corner(kColMassShip, 3), silver, 3},
        {"mark on the selection", corner(kColMassShip, 2), selection, 3},
        {"ring on the selection", at(rect(kColMassShip, 1).topLeft() + QPoint(0, 8)), selection, 3},
        {"selection on silver", selection, silver, 3},
        {"speed on its field", Edit1(*form)->palette().color(QPalette::Text),
         Edit1(*form)->palette().color(QPalette::Base), 4.5},
    };
    for (const auto& pair : pairs)
        QVERIFY2(Contrast(pair.fore, pair.back) >= pair.least,
                 qPrintable(QString("%1: %2 on %3, %4:1")
                                .arg(pair.what, pair.fore.name(), pair.back.name())
                                .arg(Contrast(pair.fore, pair.back), 0, 'f', 2)));
    QCOMPARE(Edit1(*form)->palette().color(QPalette::Base), silver);
}

// Tab and Shift+Tab go between the grid and the speed field; a reader hears the names of the
// controls and the reason of a mark; the font follows the desktop's dpi.
void TForm1Test::keyboardAndReaderReachTheControls() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QTableView* view = View(*form);
    QLineEdit* edit1 = Edit1(*form);
    QCOMPARE(form->font().pointSize(), 8);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit1);
    QTest::keyClick(edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Tab);
    // The speed field is the last stop, so Tab goes round to the grid again instead of resting on
    // the button.
    QTest::keyClick(edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    // Tab in an open editor keeps its text and leaves the grid too.
    QLineEdit* editor = TypeIntoCell(view, kColNameShip, 1, "Kite", false);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit1);
    QCOMPARE(Cell(*form, kColNameShip, 1), std::string("Kite"));
    QVERIFY(!static_cast<GridView*>(view)->Editor());

    const auto text = [](QObject* object, QAccessible::Text kind) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(kind) : QString();
    };
    QObject* sb1 = form->findChild<QToolButton*>("SB1");
    QCOMPARE(text(sb1, QAccessible::Name), QStringLiteral("Расчет"));
    QVERIFY(text(sb1, QAccessible::Description).contains(QStringLiteral("F9")));
    // The label's buddy is what gives the field its accessible name. Without that link a reader
    // would announce a field with no name.
    QCOMPARE(form->findChild<QLabel*>("Label1")->buddy(), edit1);
    QCOMPARE(text(edit1, QAccessible::Name).trimmed(), QStringLiteral("Скорость ="));
    QCOMPARE(text(view, QAccessible::Name), QStringLiteral("Гипотетический флот"));

    // A mark's reason is the cell's description, and shows when the keyboard lands on it.
    form->Grid().SetCell(kColMassShip, 1, "1,5");
    const QString reason =
        QStringLiteral("Не число: считается как 0. Десятичный разделитель — точка: «1.5»");
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    // Accessible cells are counted like the model's, from 0 and without the headings, so this is
    // store cell (MassShip, 1).
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, kColMassShip - 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Description), reason);
    ClickCell(view, kColCount, 1);
    // Hides a hint the click may have left, so the one awaited next can only come from the arrow
    // key.
    QToolTip::hideText();
    QTest::keyClick(view, Qt::Key_Right);
    QTRY_VERIFY(QToolTip::isVisible());
    // The hint is shown as rich text made from the plain reason, so the expected text has to go
    // through the same conversion.
    QCOMPARE(QToolTip::text(), Qt::convertFromPlainText(reason));
    // The next cell has no mark, so its neighbour's hint must go. Qt hides a tooltip with a short
    // delay, hence the waiting check.
    QTest::keyClick(view, Qt::Key_Right);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TForm1Test::reportOfAnInstalledCopyStartsInTheDocuments_data() {
    AddYesNoRows("withDocuments", "documents_folder", "no_documents_folder_the_home");
}

// An installed copy keeps its files in the user's hidden data folder, where no one looks for a
// report.
void TForm1Test::reportOfAnInstalledCopyStartsInTheDocuments() {
    QFETCH(bool, withDocuments);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Puts both variables back on every way out. A variable that was unset comes back empty, which
    // the base directory rules treat the same for XDG_DATA_HOME.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    // Without this variable the data folder falls under HOME, and so inside the temporary folder.
    // The check on dataDir below confirms it before anything is created there.
    qunsetenv("XDG_DATA_HOME");
    if (withDocuments)
        QVERIFY(QDir(home.path()).mkdir("Documents"));
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(dataDir.startsWith(home.path()));
    QVERIFY(QDir().mkpath(dataDir));
    Answers answers;
    // The window is given the user's data folder as its base. In the other report test the base is
    // an ordinary folder, and there the dialog opens in the base itself.
    auto form = OpenWindow(dataDir, answers);
    Action(*form, "N7")->trigger();
    QCOMPARE(answers.dialogFolder,
             QDir(withDocuments ? home.filePath("Documents") : home.path()).canonicalPath());
}

// Whatever the user's locale, Qt's own dialog texts are Russian; the program's own stay as they
// are.
void TForm1Test::dialogsSpeakRussianAndKeepTheProgramsTexts() {
    // A locale that is not Russian, so Russian texts in the dialogs can only come from
    // SetUpApplication.
    QLocale::setDefault(QLocale::c());
    SetUpApplication(*qApp);
    // Deletes the translators installed on the application. A deleted translator takes itself out
    // of use, so later tests see Qt's untranslated texts again.
    const auto english = qScopeGuard([] {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>())
            delete translator;
    });
    // Sorted, because the order of the buttons depends on the desktop style.
    const auto buttonTexts = [](QWidget& box) {
        QStringList texts;
        for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
            texts << button->text();
        texts.sort();
        return texts;
    };
    QWidget parent;
    // The program's own boxes keep their English titles and buttons with the Russian translation
    // loaded; only Qt's file dialog below changes language.
    const auto confirm = NewConfirmBox(&parent);
    QCOMPARE(confirm->windowTitle(), QStringLiteral("Confirm"));
    QCOMPARE(buttonTexts(*confirm), QStringList({"Cancel", "OK"}));
    const auto error = NewErrorBox(&parent, "Disk full.");
    QCOMPARE(error->windowTitle(), QStringLiteral("Kelmarund"));
    QCOMPARE(buttonTexts(*error), QStringList({"OK"}));

    QFileDialog* sd1 = NewReportDialog(&parent);
    // The desktop's dialog would speak the locale's language.
    QVERIFY(sd1->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(buttonTexts(*sd1).contains(QStringLiteral("&Сохранить")));
    QCOMPARE(sd1->windowTitle(), QStringLiteral("Сохранить как"));
}

void TForm1Test::boxesShowTheirTitleAndOnlyACloseButton() {
    QWidget parent;
    const struct {
        const char* name;
        std::unique_ptr<QMessageBox> box;
        QMessageBox::Icon icon;
    } boxes[] = {
        {"confirm", NewConfirmBox(&parent), QMessageBox::Question},
        {"error", NewErrorBox(&parent, "Нет."), QMessageBox::Critical},
        {"notice", NewNoticeBox(&parent, "Заменено."), QMessageBox::Warning},
    };
    for (const auto& [name, box, icon] : boxes) {
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY2(flags & Qt::WindowCloseButtonHint, name);
        QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), name);
        QCOMPARE(box->icon(), icon);
        box->show();
        // Checked after show(), when the layout has settled the box's size. A message as short as
        // these would give a box too narrow for its title if the title's width were not asked for.
        QVERIFY2(box->width() >= BoxWidthForTitle(box->windowTitle()), name);
        // The wanted width must exceed the bare text, leaving room for the window frame and the
        // close button beside it.
        QVERIFY2(BoxWidthForTitle(box->windowTitle()) >
                     QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()),
                 name);
        box->hide();
    }
}

// The rows trace one rule: a stop is added when the last character sorts after it. The stop is 2E;
// a slash, 2F, and all letters come after it, while a dash, 2D, and a closing bracket, 29, come
// before. An empty message stays empty.
void TForm1Test::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter_gets_a_stop") << "Disk full"
                                        << "Disk full.";
    QTest::newRow("cyrillic_gets_a_stop") << "Ошибка"
                                          << "Ошибка.";
    QTest::newRow("slash_sorts_after_the_stop") << "Cannot open /tmp/"
                                                << "Cannot open /tmp/.";
    QTest::newRow("stop_stays_single") << "Done."
                                       << "Done.";
    QTest::newRow("dash_sorts_before_the_stop") << "value -"
                                                << "value -";
    QTest::newRow("bracket_sorts_before_the_stop") << "I/O error (5)"
                                                   << "I/O error (5)";
    QTest::newRow("empty_stays_empty") << ""
                                       << "";
}

void TForm1Test::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

namespace {

// A failed check inside this helper marks the test as failed but returns only from the helper, so
// the calling test runs on. The file is closed on return, before the window reads it.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A core message as the error box shows it.
QString BoxText(const std::string& message) {
    return ErrorBoxText(QString::fromStdString(message));
}

// The cell's bytes turned into readable text, so Cyrillic expectations can be written as they
// look, unlike with Cell.
QString CellText(TForm1& form, int col, int row) {
    return QString::fromStdString(Cp1251ToUtf8(form.Grid().Cell(col, row)));
}

} // namespace

void TForm1Test::fleetFilesOpenAndSaveByTheirKeys() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    const QString title = form->windowTitle();
    QTableView* view = View(*form);
    TypeExampleRow(view);

    answers.fleetPath = dir.filePath("raid.csv");
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(answers.fleetAsked, 1);
    QCOMPARE(answers.fleetDialog, QStringLiteral("SaveFleetDialog"));
    QCOMPARE(answers.dialogFolder, QDir(dir.path()).canonicalPath());
    auto* save = form->findChild<QFileDialog*>("SaveFleetDialog");
    QCOMPARE(save->nameFilters(), QStringList({"Файлы флота (*.csv)", "Все файлы (*)"}));
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    // The saved fleet starts with a line of headings, separates cells with commas and ends its
    // lines with CR and LF. The uncalculated speed and the empty text still keep their places as
    // two trailing commas.
    QCOMPARE(ReadAll(dir.filePath("raid.csv")),
             QByteArray("N,NameShip,Count,MassShip,MassDrive,TechDrive,Speed,Text\r\n"
                        "1,Kite,2,50,10,1.5,,\r\n"));

    // A fleet as another program might write it: semicolons instead of commas, Cyrillic in UTF-8,
    // and only the first three columns.
    WriteFile(dir.filePath("ally.csv"), "N;NameShip;Count\r\n1;Ладья;3\r\n2;Баржа;1\r\n");
    answers.fleetPath = dir.filePath("ally.csv");
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(answers.fleetDialog, QStringLiteral("OpenFleetDialog"));
    QCOMPARE(answers.dialogProposes, QStringList({dir.filePath("raid.csv")})); // the last fleet
    QVERIFY(answers.errors.isEmpty());
    QCOMPARE(form->Grid().RowCount(), 3);
    QCOMPARE(CellText(*form, kColNameShip, 1), QStringLiteral("Ладья"));
    QCOMPARE(CellText(*form, kColCount, 2), QStringLiteral("1"));
    // Opening a fleet does not put the file's name into the window title.
    QCOMPARE(form->windowTitle(), title);

    // The recent list, newest first, from the settings file.
    emit form->findChild<QMenu*>("PopupMenu1")->aboutToShow();
    QStringList recent;
    for (QAction* action : form->findChild<QMenu*>("RecentFleets")->actions())
        recent << action->text();
    QCOMPARE(recent, QStringList({dir.filePath("ally.csv"), dir.filePath("raid.csv")}));

    // A bad file is told and changes nothing; the opened fleet is one step of undo.
    answers.fleetPath = dir.path();
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    QCOMPARE(answers.errors, QStringList({BoxText(WithArg(kFleetNotFile, folder))}));
    QCOMPARE(CellText(*form, kColNameShip, 1), QStringLiteral("Ладья"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Grid().RowCount(), 2);
    QCOMPARE(CellText(*form, kColNameShip, 1), QStringLiteral("Kite"));
}

void TForm1Test::droppedFileAndFileArgumentOpenAsFleets() {
    QTemporaryDir dir;
    // A file without headings, read by position as number, name and count. C3 A9 is the letter é
    // in UTF-8, which Windows-1251 lacks, so it becomes one question mark.
    WriteFile(dir.filePath("drop.csv"), "1,Drop\xC3\xA9,4\n");
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("drop.csv"))});
    // A drop is delivered only to a window that has accepted the drag, so the entering event comes
    // first and its acceptance is checked.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &drop);
    // Waits for the result, as the fleet may be opened only after the drop event has been
    // answered.
    QTRY_COMPARE(CellText(*form, kColNameShip, 1), QStringLiteral("Drop?"));
    QCOMPARE(answers.errors, QStringList({BoxText(FleetReplacedCharactersMessage(1))}));

    // Started with a file argument: the saved table is restored, then the file replaces it.
    WriteFile(dir.filePath("arg.csv"), "1,Argument,7\r\n");
    // Adds a row to the dropped fleet, so the saved table has 3 rows and can be told apart from
    // the 2 that the argument's file gives.
    QTest::keyClick(View(*form), Qt::Key_F5);
    form->close();
    QVERIFY(QFile::exists(dir.filePath("wKelmarund.ini")));
    Answers second;
    auto started = OpenWindow(dir.path(), second);
    QCOMPARE(started->Grid().RowCount(), 3); // as saved at close
    started->OpenArguments({dir.filePath("arg.csv")});
    QVERIFY(second.errors.isEmpty());
    QCOMPARE(started->Grid().RowCount(), 2);
    QCOMPARE(CellText(*started, kColNameShip, 1), QStringLiteral("Argument"));
}

void TForm1Test::headingClicksSortAndCtrlClickSelects() {
    QTemporaryDir dir;
    Answers answers;
    auto form = OpenWindow(dir.path(), answers);
    WriteFile(dir.filePath("f.csv"), "1,b,1,30\n2,a,1,10\n3,c,1,20\n");
    form->OpenFleet(dir.filePath("f.csv"));
    QTableView* view = View(*form);
    QHeaderView* header = view->horizontalHeader();
    // Clicks the middle of a heading, away from its edges, where a press would start resizing the
    // column.
    const auto click = [&](int col, Qt::KeyboardModifiers modifiers = {}) {
        const int section = col - 1;
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, modifiers,
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   header->height() / 2));
    };
    const auto names = [&] {
        return CellText(*form, 1, 1) + CellText(*form, 1, 2) + CellText(*form, 1, 3);
    };

    // The masses are 30 for b, 10 for a and 20 for c, so the ascending order is a, c, b.
    click(kColMassShip);
    QCOMPARE(names(), QStringLiteral("acb"));
    QCOMPARE(form->Grid().ColsForSort(), std::string("3"));
    QVERIFY(view->model()
                ->headerData(kColMassShip - 1, Qt::Horizontal, Qt::BackgroundRole)
                .canConvert<QBrush>());
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // A second click on the same heading turns the order round to 30, 20, 10: b, c, a.
    click(kColMassShip);
    QCOMPARE(names(), QStringLiteral("bca"));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(CellText(*form, kColN, 1), QStringLiteral("1"));

    // Ctrl with the click selects the column and sorts nothing.
    click(kColNameShip, Qt::ControlModifier);
    QCOMPARE(names(), QStringLiteral("bca"));
    const auto* grid = static_cast<GridView*>(view);
    // The selection is in store coordinates: one column, down to row 3, the last ship.
    QCOMPARE(grid->SelectedCells()->left, kColNameShip);
    QCOMPARE(grid->SelectedCells()->right, kColNameShip);
    QCOMPARE(grid->SelectedCells()->bottom, 3);

    // Undo takes the last sort back; the order it leaves is not the marked one.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(names(), QStringLiteral("acb"));
    QCOMPARE(form->Grid().ColsForSort(), std::string());
    QVERIFY(!header->isSortIndicatorShown());
    QVERIFY(answers.errors.isEmpty());
}

// Builds a main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TForm1Test)
#include "tform1_test.moc"
