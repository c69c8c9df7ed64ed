#pragma once
// TForm1: the program's one window. The fleet table in the grid, the speed field, the calculate
// button and the grid's menu; each event becomes one call into the core libraries (table, calc,
// state, report), whose failures are shown in the one error box.

#include "app/dialogs.h"
#include "state/step_log.h"
#include "table/edit_history.h"
#include "table/kv_string_grid.h"
#include "table/row_sort.h"

#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace kel {

class GridModel;
class GridView;

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Null dialogs take the real ones; an empty baseDir takes DefaultBaseDir().
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, std::string baseDir = {},
                    QWidget* parent = nullptr);
    ~TForm1() override;

    kvStringGrid& Grid() { return kvSG1; }

    // The close's save at the session manager's request at logout; the window stays open. A
    // failure is shown only when mayAsk() lets the user be asked, and then gives false, so that
    // the logout can wait for the user to free the folder.
    bool SaveForSession(const std::function<bool()>& mayAsk);
    // The close's save by the core alone, for an ending after which the display is gone: nothing
    // is shown or drawn, and a failure is written to stderr.
    void SaveWithoutDisplay() noexcept;
    // Replaces the table with the fleet file at `path` as one undoable step, or tells why not.
    void OpenFleet(const QString& path);
    // The program's arguments after its own name: a fleet file to open once the saved table is
    // restored.
    void OpenArguments(const QStringList& arguments);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // A file dropped on the window opens as a fleet.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildWindow();
    void CentreOnScreen();
    void BuildMenu();
    QAction* AddMenuItem(const char* name, const QString& text, void (TForm1::*handler)());
    void AddGridShortcut(QAction* action, const QList<QKeySequence>& keys);

    void FormCreate();
    bool FormCloseQuery();
    void SB1Click();
    void N1Click();
    void N3Click();
    void N2Click();
    void N6Click();
    void N7Click();
    void CopyCellsClick();
    void PasteCellsClick();
    void PasteIntoEditor(QLineEdit* editor);
    void EmptyCellsClick();
    void UndoClick();
    void RedoClick();
    void PlanCountClick();
    void OpenFleetClick();
    void SaveFleetClick();
    void HeadingClick(int col);
    void FillRecentMenu();
    // The fleet dialog (built on first use) standing in the folder of the last fleet file.
    QFileDialog* FleetDialog(bool save);
    void RememberFleet(const QString& path);

    // What a handler does to the undo history.
    enum class Change {
        None,  // reads the table only, or is undo or redo itself
        Step,  // changes the table: one undoable step, failed or not
        Start, // the restore: the table it leaves is as far back as undo goes
    };
    // Runs one handler through the edit history; a failure ends it. Afterwards the view follows
    // the store once, the speed field and the undo actions show the core's state, and then a
    // failure is shown. False when it failed. Every handler of the window goes through here.
    template <typename Handler> bool Run(Handler&& handler, Change change);
    void ConnectEditor();
    void UndoOrRedo(bool undo);
    // The close's save: blank cells filled, the nine files written in full.
    void SaveAll();
    // The button's work: the table computed, then saved as after a calculation.
    void CalculateAndSave();
    // The sort follows the table's change, and the header's arrow shows where it stands.
    void SettleSort();
    // Writes the finished steps to the recovery file; the failure's text, once.
    std::optional<QString> FlushSteps();
    void UpdateUndoActions();
    void ShowSpeed();

    std::unique_ptr<Dialogs> dialogs_;
    std::string BaseDir;
    kvStringGrid kvSG1;
    std::string speedText_ = "0.000"; // what Edit1 shows, as Windows-1251 bytes
    EditHistory edits_;
    StepLog steps_;
    TableSort sort_{kvSG1};
    std::unique_ptr<GridModel> kvSG1Model;

    QGroupBox* GroupBox1 = nullptr;
    GridView* kvSG1View = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* SB1 = nullptr;
    QLabel* Label2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* calculateAction_ = nullptr; // the calculate button and F9
    QFileDialog* SD1 = nullptr;          // built when the report first runs
    QString reportPath_;                 // the report's last file; empty until one is chosen
    QFileDialog* openFleetDialog_ = nullptr;
    QFileDialog* saveFleetDialog_ = nullptr;
    QString fleetPath_; // the fleet file opened or saved last; empty at first
    QMenu* recentMenu_ = nullptr;
    bool frameFitted_ = false; // the window shrunk once by the frame the window manager reported
};

} // namespace kel
