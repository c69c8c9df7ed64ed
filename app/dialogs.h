#pragma once
// The window's modal questions and its error box, behind one interface so that tests can answer
// them. QtDialogs is the real thing; the boxes and the report's save dialog are built by the
// functions below, which keep the program's own texts whatever language Qt speaks.

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace kel {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The report file the user chose in `sd1`; nullopt when the user cancelled.
    virtual std::optional<QString> AskReportPath(QFileDialog& sd1) = 0;
    // Whether the user confirmed emptying the whole table.
    virtual bool ConfirmEmptyTable(QWidget* parent) = 0;
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // What the user should know of a command that worked: the warning box.
    virtual void ShowWarning(QWidget* parent, const QString& message) = 0;
};

class QtDialogs final : public Dialogs {
  public:
    std::optional<QString> AskReportPath(QFileDialog& sd1) override;
    bool ConfirmEmptyTable(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowWarning(QWidget* parent, const QString& message) override;
};

// The report's save dialog: text files or all files, "TXT" added to a bare name, a question
// before an existing file is replaced. The desktop's own dialog where it offers one. The caller
// sets the folder each time; Qt's shared dialog history is neither read nor written.
QFileDialog* NewReportDialog(QWidget* parent);
std::unique_ptr<QMessageBox> NewConfirmBox(QWidget* parent);
std::unique_ptr<QMessageBox> NewErrorBox(QWidget* parent, const QString& message);
// The error box with the warning icon.
std::unique_ptr<QMessageBox> NewWarningBox(QWidget* parent, const QString& message);

// A failure's message as the error box shows it: a full stop is added when the last character
// sorts after ".".
QString ErrorBoxText(const QString& message);

} // namespace kel
