#pragma once
// The window's modal questions and its error box, behind one interface so that tests can answer
// them. QtDialogs is the real thing.

#include <QString>

#include <optional>

class QFileDialog;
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
};

class QtDialogs final : public Dialogs {
  public:
    std::optional<QString> AskReportPath(QFileDialog& sd1) override;
    bool ConfirmEmptyTable(QWidget* parent) override;
    void ShowError(QWidget* parent, const QString& message) override;
};

// A failure's message as the error box shows it: a full stop is added when the last character
// sorts after ".".
QString ErrorBoxText(const QString& message);

} // namespace kel
