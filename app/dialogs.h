#pragma once
// The window's modal questions, its error box and its notices, behind one interface so that tests
// can answer them. QtDialogs is the real thing; the boxes and the report's save dialog are built
// by the functions below, which keep the program's own texts whatever language Qt speaks. The
// boxes offer only a close button on their frame and are wide enough for their whole title.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace kel {

class CountSearch;

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The report file the user chose in `sd1`; nullopt when the user cancelled.
    virtual std::optional<QString> AskReportPath(QFileDialog& sd1) = 0;
    // The fleet file the user chose in `dialog` (one of NewFleetDialog's); nullopt when the user
    // cancelled.
    virtual std::optional<QString> AskFleetPath(QFileDialog& dialog) = 0;
    // Whether the user confirmed emptying the whole table.
    virtual bool ConfirmEmptyTable(QWidget* parent) = 0;
    // The count planner's answer for the row of `search` that the user applied; nullopt when
    // the user cancelled.
    virtual std::optional<std::int32_t> AskShipCount(QWidget* parent, const CountSearch& search,
                                                     const QString& shipName) = 0;
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // Something the user should know that is no failure: the command did its work.
    virtual void ShowNotice(QWidget* parent, const QString& message) = 0;
};

class QtDialogs final : public Dialogs {
  public:
    std::optional<QString> AskReportPath(QFileDialog& sd1) override;
    std::optional<QString> AskFleetPath(QFileDialog& dialog) override;
    bool ConfirmEmptyTable(QWidget* parent) override;
    std::optional<std::int32_t> AskShipCount(QWidget* parent, const CountSearch& search,
                                             const QString& shipName) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowNotice(QWidget* parent, const QString& message) override;
};

// The report's save dialog: text files or all files, "TXT" added to a bare name, a question
// before an existing file is replaced. The desktop's own dialog where it offers one. The caller
// sets the folder each time; Qt's shared dialog history is neither read nor written. Under a
// locale that is not Russian the desktop's dialog would speak the locale's language, so Qt's own
// dialog, in Russian, is used instead.
QFileDialog* NewReportDialog(QWidget* parent);
// The dialog that opens (save false) or saves a fleet file: fleet files (*.csv) or all files;
// when saving, "csv" is added to a bare name and an existing file is replaced only after a
// question. Qt's shared dialog history is neither read nor written, as for the report.
QFileDialog* NewFleetDialog(QWidget* parent, bool save);
std::unique_ptr<QMessageBox> NewConfirmBox(QWidget* parent);
std::unique_ptr<QMessageBox> NewErrorBox(QWidget* parent, const QString& message);
// The error box with the warning icon.
std::unique_ptr<QMessageBox> NewNoticeBox(QWidget* parent, const QString& message);

// The least width of a box whose frame shows `title` whole, beside the frame's icon and close
// button.
int BoxWidthForTitle(const QString& title);

// A failure's message as the error box shows it: a full stop is added when the last character
// sorts after ".".
QString ErrorBoxText(const QString& message);

} // namespace kel
